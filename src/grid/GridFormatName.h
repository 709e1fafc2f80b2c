// The short name of the format a grid was read from, as `grid-info` and the Python module show it.
#pragma once

#include <string>

#include "grid/GridHeader.h"

namespace crustdens {

// "surfer7", "surfer6", "geosoft", "surfer-ascii", "esri-ascii" or "gdal:<driver>"; empty when
// no file format took the grid.
std::string GridFormatName(const GridHeader& grid);

}  // namespace crustdens
