// The two spellings of a netCDF variable in a grid path, taken apart.
#include "base/VariablePath.h"

#include <sys/stat.h>

#include <string_view>

namespace crustdens {

namespace {

// Matched with its case and only at the start of a path. SplitGdalForm cuts this many characters
// off unchecked, so its caller must have matched the prefix first.
constexpr std::string_view kGdalPrefix = "NETCDF:";

// A folder counts as existing too, and a path that stat cannot reach for whatever reason counts as
// absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// NETCDF:"FILE":NAME, or NETCDF:FILE:NAME with the name after the last colon.
std::optional<VariablePath> SplitGdalForm(const std::string& path) {
  std::string_view rest = std::string_view(path).substr(kGdalPrefix.size());
  VariablePath split;
  if (rest.starts_with('"')) {
    const std::size_t close = rest.find('"', 1);
    // The size test comes before rest[close + 1], which would otherwise read past the end when the
    // quote is the last character.
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
      return std::nullopt;
    split.file = std::string(rest.substr(1, close - 1));
    split.variable = std::string(rest.substr(close + 2));
  } else {
    // Taking the last colon leaves earlier ones in the file name: NETCDF:a:b.nc:z gives a:b.nc and
    // z.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    split.file = std::string(rest.substr(0, colon));
    split.variable = std::string(rest.substr(colon + 1));
  }
  if (split.file.empty() || split.variable.empty()) return std::nullopt;
  return split;
}

}  // namespace

std::optional<VariablePath> SplitVariablePath(const std::string& path) {
  // A malformed NETCDF: path ends here as nothing; it is not tried as FILE?NAME.
  if (path.starts_with(kGdalPrefix)) return SplitGdalForm(path);
  const std::size_t mark = path.rfind('?');
  if (mark == std::string::npos || mark == 0 || mark + 1 == path.size()) return std::nullopt;
  // A '/' after the mark, as in a?b/c.nc, puts the '?' in a folder's name. The disk is asked last,
  // only for a path whose text fits.
  if (path.find('/', mark) != std::string::npos || Exists(path)) return std::nullopt;
  return VariablePath{path.substr(0, mark), path.substr(mark + 1)};
}

std::string GdalVariablePath(const VariablePath& variable) {
  return std::string(kGdalPrefix) + "\"" + variable.file + "\":" + variable.variable;
}

}  // namespace crustdens
