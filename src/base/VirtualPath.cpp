// GDAL offers no public parsing of its virtual paths: the prefixes of the handlers that read a
// file of the system are taken off here, each as GDAL's documentation spells it, until a path
// without one is left. An archive's own path ends at the first leading part that names an
// existing file (GDAL splits at the archive's extension; a file there is what it would open).
#include "base/VirtualPath.h"

#include <sys/stat.h>

#include <array>
#include <optional>
#include <string_view>

#include "base/VariablePath.h"

namespace crustdens {

namespace {

// Handlers whose rest is a path of one file, and those whose rest is an archive and a member.
constexpr std::string_view kGzip = "/vsigzip/";
constexpr std::array<std::string_view, 4> kArchive = {"/vsizip/", "/vsitar/", "/vsi7z/", "/vsirar/"};
constexpr std::string_view kSubfile = "/vsisubfile/";  // "/vsisubfile/OFFSET[_SIZE],FILE"
// Chains nest at most this deep in practice; a longer chain is left as it is.
constexpr int kMaxChain = 16;

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// "/a/b.zip/c/d.tif": the first of "/a", "/a/b.zip", ... that is a file; the whole when none is.
// "{/a/b.zip}/c": what the braces hold.
std::string ArchiveOf(std::string_view rest) {
  if (rest.starts_with('{')) {
    const std::size_t close = rest.find('}');
    if (close != std::string_view::npos) return std::string(rest.substr(1, close - 1));
  }
  for (std::size_t slash = rest.find('/', 1); slash != std::string_view::npos;
       slash = rest.find('/', slash + 1)) {
    std::string part(rest.substr(0, slash));
    if (IsFile(part)) return part;
  }
  return std::string(rest);
}

// The path that one handler's prefix wraps, or empty when path starts with none of them.
std::string Unwrap(const std::string& path) {
  if (path.starts_with(kGzip)) return path.substr(kGzip.size());
  for (std::string_view prefix : kArchive) {
    if (path.starts_with(prefix)) return ArchiveOf(std::string_view(path).substr(prefix.size()));
  }
  if (path.starts_with(kSubfile)) {
    const std::size_t comma = path.find(',', kSubfile.size());
    if (comma != std::string::npos) return path.substr(comma + 1);
  }
  return {};
}

}  // namespace

std::string FileBehindVirtualPath(const std::string& path) {
  // A variable of a netCDF file (NETCDF:"FILE":NAME, FILE?NAME) is read from FILE.
  const std::optional<VariablePath> variable = SplitVariablePath(path);
  std::string file = variable ? variable->file : path;
  for (int depth = 0; depth < kMaxChain && file.starts_with("/vsi"); ++depth) {
    std::string inner = Unwrap(file);
    if (inner.empty()) break;
    // "/vsigzip/vsitar/..." is said with one slash as well as two.
    if (inner.starts_with("vsi") && !IsFile(inner)) inner = "/" + inner;
    file = std::move(inner);
  }
  return file;
}

}  // namespace crustdens
