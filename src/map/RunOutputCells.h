// Reads the cells of a run's output file back for a map: a header line, then one line per
// written cell with longitude, latitude, bottom of the water and density, written with ".".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "map/DensityMap.h"

namespace crustdens {

// Appends the file's cells to cells, one per cell of the grid (the last line wins); false with a
// message naming the file (and the line) when the file cannot be read or a line after the
// header is not four numbers. Blank lines are skipped; a first line of four numbers is taken as
// a cell, anything else there as the header. Cells whose centre is not on the globe are left
// out and counted in offGlobe, when given.
bool ReadRunOutputCells(const std::string& path, std::vector<MapCell>& cells, std::string& errorMessage,
                        std::uint64_t* offGlobe = nullptr, CellGrid grid = {});

}  // namespace crustdens
