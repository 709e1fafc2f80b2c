// Which reader took a grid: the code each grid carries in its header.
#pragma once

#include <cstdint>

namespace crustdens {

// Which reader took the file.
enum FormatCode : std::int32_t {
  kFormatSurfer7 = 0,
  kFormatSurfer6 = 1,
  kFormatGeosoft = 2,
  kFormatSurferAscii = 3,
  kFormatEsriAscii = 4,
  kFormatNone = 5,
  kFormatGdal = 6,    // any other raster that GDAL opens (netCDF, GMT grids, GeoTIFF, ...)
  kFormatArrays = 7,  // nodes handed over in memory (LoadGridArrays), not read from a file
};

}  // namespace crustdens
