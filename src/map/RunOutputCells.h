// Reads the cells of a run's output file back for a map: a header line, then one line per
// written cell with longitude, latitude, bottom of the water and density, written with ".".
#pragma once

#include <string>
#include <vector>

#include "map/DensityMap.h"

namespace crustdens {

// Appends the file's cells to cells; false with a message naming the file (and the line) when
// the file cannot be read or a line after the header is not four numbers. Blank lines are
// skipped; a first line of four numbers is taken as a cell, anything else there as the header.
bool ReadRunOutputCells(const std::string& path, std::vector<MapCell>& cells, std::string& errorMessage);

}  // namespace crustdens
