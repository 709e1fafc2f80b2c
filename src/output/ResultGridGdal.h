// The result grid as GeoTIFF or Surfer 7 grid, written by GDAL's own drivers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output/ResultGrid.h"

namespace crustdens {

// Writes the rows to path in format, which is GeoTiff or Surfer7. Empty when written, otherwise
// GDAL's reason ("cancelled" when rows.cancel was set meanwhile).
std::optional<std::string> WriteGdalResultGrid(const std::string& path, ResultGridFormat format,
                                               const ResultGridRows& rows, const ResultGridText& text);

}  // namespace crustdens
