// Shared pieces of the binary readers: moving blocks of file rows into the grid's columns, and the
// text that names a file whose header cannot describe a grid.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gridimport/GridImport.h"

namespace crustdens {

// Rows are read and stored a block at a time: large enough that each column receives a run of
// whole cache lines per block, small enough that the block stays in the processor's caches.
inline std::uint32_t RowsPerBlock(std::uint32_t rowLength, std::size_t elementSize, std::uint32_t rowsLeft) {
  constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
  const std::size_t rowBytes = std::max<std::size_t>(1, static_cast<std::size_t>(rowLength) * elementSize);
  const std::size_t rows = std::max<std::size_t>(1, kBlockBytes / rowBytes);
  return static_cast<std::uint32_t>(std::min<std::size_t>(rows, rowsLeft));
}

// Stores rowCount file rows of nx values (row-major, as the file holds them) into
// data[c][firstRow + r], converting each value. The file is row-major and the grid column-major,
// so the column loop is outside: each column's writes are contiguous, and the strided reads of one
// column share their cache lines with the next columns.
template <class T, class Convert>
void StoreRowsInColumns(const NodeColumns& data, const T* rows, std::uint32_t nx, std::uint32_t firstRow,
                        std::uint32_t rowCount, Convert convert) {
  for (std::uint32_t c = 0; c < nx; ++c) {
    float* column = data[c] + firstRow;
    const T* source = rows + c;
    for (std::uint32_t r = 0; r < rowCount; ++r)
      column[r] = convert(source[static_cast<std::size_t>(r) * nx]);
  }
}

// The message for a header that cannot describe a grid; the same wording as HeaderIsSound's.
inline std::string HeaderRejection(std::string_view path, std::string_view reason) {
  std::string text = "Grid header of ";
  text.append(path).append(" is not valid: ").append(reason);
  return text;
}

}  // namespace crustdens
