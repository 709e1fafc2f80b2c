// The values of a grid in a classic netCDF file (CDF-1, CDF-2, CDF-5), read straight from the file a
// strip of rows at a time, for the grids that GDAL opens through its netCDF driver. GDAL reads such
// a file one row per call through the netCDF library, which costs more than everything else a
// reading does; yet the values of a fixed-size variable lie in the file as one array of big-endian
// numbers, so a strip is one read and one byte swap.
//
// GDAL stays the authority on the grid: geometry, blank value, scale and offset still come from
// it, and the strips are handed out in GDAL's row order with GDAL's element type. The file is
// read directly only where nothing can differ: band 1 is a two-dimensional variable of fixed size
// whose type is the band's type and that has no valid range (valid_range, valid_min, valid_max:
// GDAL blanks the values outside it), and the file's own coordinate variables put the first and last
// column and row where GDAL's geotransform says they are (which also tells whether GDAL turned
// the rows around). Any other file is read through GDAL.
#pragma once

#include <gdal_priv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/FileDescriptor.h"
#include "grid/formats/NetcdfClassicHeader.h"

namespace crustdens {

class NetcdfClassicStrips {
 public:
  // The direct reading of band 1 of dataset, opened by GDAL from path, a classic netCDF file with
  // these variables; nullopt where the file does not qualify (see above).
  static std::optional<NetcdfClassicStrips> For(const std::string& path,
                                                const std::vector<ClassicNetcdfVariable>& variables,
                                                GDALDataset& dataset);

  // Reads GDAL's rows first .. first + rows - 1 into bytes (room for rows x nx elements of the
  // band's type), in host byte order. Empty on success, otherwise why the rows could not be read.
  // Safe to call from any one thread at a time.
  std::string Read(std::uint32_t first, std::uint32_t rows, unsigned char* bytes) const;

 private:
  NetcdfClassicStrips(FileDescriptor file, std::uint64_t begin, std::uint32_t nx, std::uint32_t ny, int width,
                      bool reversed)
      : file_(std::move(file)), begin_(begin), nx_(nx), ny_(ny), width_(width), reversed_(reversed) {}

  FileDescriptor file_;
  std::uint64_t begin_;  // the byte offset of the variable's first value
  std::uint32_t nx_, ny_;
  int width_;      // bytes per value
  bool reversed_;  // GDAL's row 0 is the file's last row
};

}  // namespace crustdens
