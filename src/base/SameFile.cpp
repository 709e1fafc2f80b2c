// File identity by device and inode, and for files not created yet by their resolved paths.
#include "base/SameFile.h"

#include <sys/stat.h>

#include <filesystem>

namespace crustdens {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

namespace fs = std::filesystem;

// The file path names once links are followed, also through a link to a file not created yet,
// which weakly_canonical leaves as it is: a writer of the link creates the file it points to.
fs::path ResolvedPath(const std::string& path, std::error_code& error) {
  constexpr int kMaxLinks = 40;  // as the system's own limit on a path's links
  fs::path resolved = fs::absolute(path, error);
  // A path that is not there is no link; symlink_status says so through its own error code.
  const auto isLink = [](const fs::path& candidate) {
    std::error_code missing;
    return fs::is_symlink(fs::symlink_status(candidate, missing));
  };
  for (int link = 0; link < kMaxLinks && !error && isLink(resolved); ++link) {
    const fs::path target = fs::read_symlink(resolved, error);
    resolved = target.is_absolute() ? target : resolved.parent_path() / target;
  }
  return error ? fs::path() : fs::weakly_canonical(resolved, error);
}

}  // namespace

bool SamePath(const std::string& a, const std::string& b) {
  if (a == b || SameFile(a, b)) return true;
  std::error_code errorA, errorB;
  const fs::path first = ResolvedPath(a, errorA);
  const fs::path second = ResolvedPath(b, errorB);
  return !errorA && !errorB && first == second;
}

}  // namespace crustdens
