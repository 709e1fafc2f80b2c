// The described fields of a grid.
#include "grid/GridInfoFields.h"

#include "grid/GridFormatName.h"

namespace crustdens {

std::vector<GridInfoField> GridInfoFields(const GridHeader& grid) {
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
      {"zmin", grid.zmin},
      {"zmax", grid.zmax},
      {"zmean", grid.zmean},
      {"zstddev", grid.zstddev},
      {"blank_count", std::uint64_t{grid.blankCount}},
  };
}

}  // namespace crustdens
