// Placing converted nodes, held in file order, into the node columns of a grid.
#pragma once

#include <cstdint>

#include "grid/NodeColumns.h"

namespace crustdens {

// Where the nodes go: node k of the file (row r = k / nx, column c = k % nx) is stored in
// data[c][r], or in data[c][ny - 1 - r] when the file's first row is the northern one.
struct NodeLayout {
  NodeColumns data;
  std::uint32_t nx = 0;
  std::uint32_t ny = 0;
  bool northFirst = false;
};

// Copies the nodes [first, first + count) of the file, held in file order in staged, into the
// columns.
void ScatterRows(const float* staged, std::uint64_t first, std::uint64_t count, const NodeLayout& layout);

}  // namespace crustdens
