// A structural check of the header of a classic netCDF file (CDF-1, CDF-2 and CDF-5) before the
// netCDF library sees it. The library trusts the counts in that header: a damaged count (one flipped
// bit of the dimension count, say) makes it crash instead of failing, and the crash takes the whole
// program with it. The check walks the header with every count bounded by what is left of the file.
// It reads every path the way GDAL opens it, plain files and GDAL's virtual files (/vsigzip/,
// /vsizip/, /vsitar/, ...) alike, the file's size being what GDAL reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace crustdens {

// Why the classic netCDF header of the file at path cannot be sound; empty when it is, and when the
// file is not a classic netCDF file at all (or cannot be read: the caller finds that out itself).
std::optional<std::string> ClassicNetcdfHeaderFault(const std::string& path);

// A variable of a classic netCDF file as its header describes it. The header check has made sure
// that all its values lie within the file.
struct ClassicNetcdfVariable {
  std::string name;
  std::vector<std::string> dimensions;  // outermost first
  std::vector<std::uint64_t> shape;     // the length of each dimension; 0 for the record dimension
  int type = 0;                         // the format's type code: 3 short, 4 int, 5 float, 6 double, ...
  int typeBytes = 0;
  std::vector<std::string> attributes;  // the names of its attributes
  std::uint64_t begin = 0;              // the byte offset of the first value
  bool record = false;                  // whether the values come record by record, spread through the file
};

// What the walk of a classic netCDF header found: why the header cannot be sound, or else the
// file's variables. Neither for a file that is not classic netCDF or cannot be read.
struct ClassicNetcdfHeader {
  bool classic = false;
  std::optional<std::string> fault;
  std::vector<ClassicNetcdfVariable> variables;
};
ClassicNetcdfHeader ReadClassicNetcdfHeader(const std::string& path);

}  // namespace crustdens
