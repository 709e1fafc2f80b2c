// Rows of a grid held in memory, taken from its columns.
#include "grid/model/MemoryGridRows.h"

#include <algorithm>

namespace crustdens {

// Turns a grid stored column by column into blocks of consecutive rows, gathered in a buffer owned
// here.
MemoryGridRows::MemoryGridRows(const GridImport& grid, std::uint32_t rowsPerBlock, bool northFirst,
                               bool keepPrevious)
    : GridRowSource("grid in memory", {}),
      grid_(grid),
      rowsPerBlock_(std::max(rowsPerBlock, 1u)),
      keepPrevious_(keepPrevious) {
  header_ = grid;
  northFirst_ = northFirst;
}

bool MemoryGridRows::ReadRows(std::uint32_t first, std::uint32_t& rows, const float*& nodes) {
  rows = std::min(rows, rowsPerBlock_);
  const std::size_t nx = grid_.nx;
  // The block handed out last moves to previous_ untouched; without the swap, the resize and fill
  // below would overwrite nodes the caller may still be reading.
  if (keepPrevious_) rows_.swap(previous_);
  rows_.resize(rows * nx);
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint32_t iy = GridRow(first + r);
    for (std::size_t c = 0; c < nx; ++c) rows_[r * nx + c] = grid_.data[c][iy];
  }
  nodes = rows_.data();
  return true;
}

}  // namespace crustdens
