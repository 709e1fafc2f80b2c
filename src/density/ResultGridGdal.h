// The result grid as GeoTIFF or Surfer 7 grid, written by GDAL's own drivers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "density/ResultGrid.h"

namespace crustdens {

// Writes values (row-major from the south-west cell, NaN where no cell) to path in format, which
// is GeoTiff or Surfer7. Empty when written, otherwise GDAL's reason.
std::optional<std::string> WriteGdalResultGrid(const std::string& path, ResultGridFormat format,
                                               const ResultGridLayout& layout,
                                               const std::vector<double>& values, const ResultGridText& text);

}  // namespace crustdens
