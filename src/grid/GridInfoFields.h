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
  // A name (the format), a count (nodes, blanks), a coordinate or statistic, or nothing where a
  // statistic is undefined (no valid node): "n/a" in text, null in JSON, None in Python.
  std::variant<std::string, std::uint64_t, double, std::monostate> value;
};

// What zstddev is: the sample standard deviation of the valid nodes (divided by n - 1; 0 for one
// node), as the grid's statistics have always been given.
inline constexpr const char* kStddevKind = "sample standard deviation, n - 1";

// format, nx, ny, the limits, the spacing, zmin, zmax, zmean, zstddev and blank_count of a grid
// whose rows have all been read (the statistics are complete only then).
std::vector<GridInfoField> GridInfoFields(const GridHeader& grid);

}  // namespace crustdens
