// Nodes held column by column: data[ix][iy], each column one contiguous run of rows. A whole grid
// holds every row; a band of a streamed grid holds the rows from firstRow on, and still addresses
// them by their grid row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crustdens {

struct NodeColumns {
  float* base = nullptr;
  std::uint32_t rows = 0;     // the distance between two columns
  std::int64_t firstRow = 0;  // the grid row base holds for each column

  float* operator[](std::size_t ix) const {
    return base + (static_cast<std::ptrdiff_t>(ix) * rows - static_cast<std::ptrdiff_t>(firstRow));
  }
  explicit operator bool() const { return base != nullptr; }
};

}  // namespace crustdens
