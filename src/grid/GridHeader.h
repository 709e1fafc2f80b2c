// What a grid file says about its grid: counts, limits, spacing, blank convention, the format that
// read it, and what its nodes add up to once all rows are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/BlankValues.h"
#include "grid/FormatCode.h"

namespace crustdens {

// What a grid file says about its grid, and what its nodes add up to once all rows are read
// (zmean, zstddev, blankCount; zmin and zmax as each format defines them).
struct GridHeader {
  std::int32_t formatCode = kFormatNone;
  // The GDAL driver that read the grid (e.g. "netCDF", "GTiff") when formatCode is kFormatGdal.
  std::string gdalDriver;
  std::uint32_t nx = 0;
  std::uint32_t ny = 0;
  double xmin = 0.0, xmax = 0.0, xrange = 0.0, dx = 0.0;
  double ymin = 0.0, ymax = 0.0, yrange = 0.0, dy = 0.0;
  double zmin = 0.0, zmax = 0.0, zrange = 0.0;
  double zmean = 0.0;
  double zstddev = 1.0;
  double blankValue = kSurferBlank;
  std::uint64_t blankCount = 0;  // a grid may hold more than 2^32 nodes
  // Geosoft's scaling of its stored integers: node = element / zmult + zbase.
  double zbase = 0.0;
  double zmult = 1.0;

  std::size_t NodeCount() const { return static_cast<std::size_t>(nx) * ny; }
  // The rest of the geometry from the limits (nx, ny and the four limits) or from the spacing
  // (nx, ny, the lower-left node and the spacing).
  void DeriveFromLimits();
  void DeriveFromSpacing();
};

}  // namespace crustdens
