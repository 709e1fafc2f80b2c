// File identity by device and inode, and for files not created yet by their resolved paths.
#include "density/SameFile.h"

#include <sys/stat.h>

#include <filesystem>

namespace crustdens {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SamePath(const std::string& a, const std::string& b) {
  if (a == b || SameFile(a, b)) return true;
  namespace fs = std::filesystem;
  std::error_code errorA, errorB;
  const fs::path first = fs::weakly_canonical(fs::absolute(a, errorA), errorA);
  const fs::path second = fs::weakly_canonical(fs::absolute(b, errorB), errorB);
  return !errorA && !errorB && first == second;
}

}  // namespace crustdens
