// Shared pieces of the readers and of those who hold rows: the size of a block of rows, and moving
// blocks of file rows into columns of nodes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "grid/NodeColumns.h"

namespace crustdens {

// Rows are read a block of about 4 MiB of the file's values at a time (24 rows of a 1 arc-minute
// grid of doubles or of a 15 arc-second grid of 16-bit integers). A streamed run works on one
// block while the next is read, so it holds two blocks of nodes and the reader's own buffers:
// with 8 MiB blocks that was a quarter of the peak of a 15 arc-second run, with no gain in speed
// once the blocks were no longer moved into columns (bench/README.md).
inline std::uint32_t RowsPerBlock(std::uint32_t rowLength, std::size_t elementSize, std::uint32_t rowsLeft) {
  constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
  const std::size_t rowBytes = std::max<std::size_t>(1, static_cast<std::size_t>(rowLength) * elementSize);
  const std::size_t rows = std::max<std::size_t>(1, kBlockBytes / rowBytes);
  return static_cast<std::uint32_t>(std::min<std::size_t>(rows, rowsLeft));
}

// Stores rowCount file rows of nx values (row-major, as the file holds them) into
// data[c][firstRow + r], converting each value. The file is row-major and the grid column-major,
// so the block is transposed in tiles of a few columns: each row gives the tile a short contiguous
// run, and the tile's columns receive contiguous runs that stay in the first-level cache.
// With downward set, file row r goes to data[c][firstRow - r] instead (a file whose first row is
// the northern one).
template <class T, class Convert>
void StoreRowsInColumns(const NodeColumns& data, const T* rows, std::uint32_t nx, std::int64_t firstRow,
                        std::uint32_t rowCount, Convert convert, bool downward = false) {
  constexpr std::uint32_t kTile = 16;
  const std::ptrdiff_t step = downward ? -1 : 1;
  float* columns[kTile];
  std::uint32_t c0 = 0;
  for (; c0 + kTile <= nx; c0 += kTile) {
    for (std::uint32_t t = 0; t < kTile; ++t) columns[t] = data[c0 + t] + firstRow;
    const T* source = rows + c0;
    for (std::uint32_t r = 0; r < rowCount; ++r, source += nx) {
      const std::ptrdiff_t at = step * static_cast<std::ptrdiff_t>(r);
      for (std::uint32_t t = 0; t < kTile; ++t) columns[t][at] = convert(source[t]);
    }
  }
  for (; c0 < nx; ++c0) {
    float* column = data[c0] + firstRow;
    for (std::uint32_t r = 0; r < rowCount; ++r)
      column[step * static_cast<std::ptrdiff_t>(r)] = convert(rows[c0 + static_cast<std::size_t>(r) * nx]);
  }
}

}  // namespace crustdens
