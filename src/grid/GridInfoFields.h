// The fields a grid is described by to its user (`grid-info`, the Python module's grid_info), in
// the order they are shown; each front end only spells them its own way.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "grid/GridHeader.h"

namespace crustdens {

struct GridInfoField {
  const char* name;
  // A name (the format), a count (nodes, blanks) or a coordinate or statistic.
  std::variant<std::string, std::uint64_t, double> value;
};

// format, nx, ny, the limits, the spacing, zmin, zmax, zmean, zstddev and blank_count of a grid
// whose rows have all been read (the statistics are complete only then).
std::vector<GridInfoField> GridInfoFields(const GridHeader& grid);

}  // namespace crustdens
