// A grid path that names one variable of a netCDF file: GDAL's NETCDF:"FILE":NAME (also
// NETCDF:FILE:NAME) or GMT's FILE?NAME. The file behind such a path is FILE, which is what the
// checks that keep outputs off the inputs must compare.
#pragma once

#include <optional>
#include <string>

namespace crustdens {

struct VariablePath {
  std::string file;
  std::string variable;
};

// The file and variable that path names, or nothing when it names no variable. FILE?NAME counts
// only where no file of that whole name exists and NAME holds no '/'.
std::optional<VariablePath> SplitVariablePath(const std::string& path);

// The path GDAL opens for a variable: NETCDF:"FILE":NAME.
std::string GdalVariablePath(const VariablePath& variable);

}  // namespace crustdens
