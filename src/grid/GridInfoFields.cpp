// The described fields of a grid.
#include "grid/GridInfoFields.h"

#include "grid/GridFormatName.h"

namespace crustdens {

std::vector<GridInfoField> GridInfoFields(const GridHeader& grid) {
  // Without a valid node the extremes and moments are undefined, whatever the reader left in them.
  const bool valid = grid.blankCount < grid.NodeCount();
  auto statistic = [valid](double value) -> decltype(GridInfoField::value) {
    if (valid) return value;
    return std::monostate{};
  };
  return {
      {"format", GridFormatName(grid)},
      {"nx", std::uint64_t{grid.nx}},
      {"ny", std::uint64_t{grid.ny}},
      {"xmin", grid.xmin},
      {"xmax", grid.xmax},
      {"ymin", grid.ymin},
      {"ymax", grid.ymax},
      {"dx", grid.dx},
      {"dy", grid.dy},
      {"zmin", statistic(grid.zmin)},
      {"zmax", statistic(grid.zmax)},
      {"zmean", statistic(grid.zmean)},
      {"zstddev", statistic(grid.zstddev)},
      {"blank_count", std::uint64_t{grid.blankCount}},
  };
}

}  // namespace crustdens
