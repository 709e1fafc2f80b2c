// The fuzz targets of the netCDF paths that go through GDAL on purpose: the direct reading of
// classic netCDF grids, compared with GDAL's reading of the same bytes, and the header check of
// files that GDAL opens through its virtual file layer. Both give every input a classic netCDF
// signature first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace crustdens::fuzz {

// The bytes as a file, opened with and without the direct reading: both take it or neither, and
// then give the same rows, nodes, statistics and failure.
std::string RunNetcdfDirect(const std::uint8_t* data, std::size_t size);

// The bytes gzipped in GDAL's memory file system: the header check sees through /vsigzip/ what it
// sees in the plain file, and LoadGrid (GDAL included) over the gzipped path passes the grid checks.
std::string RunGdalVsiGuard(const std::uint8_t* data, std::size_t size);

}  // namespace crustdens::fuzz
