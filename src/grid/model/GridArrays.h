// An elevation grid handed over in memory instead of a file: a matrix of node values with one
// coordinate array per axis, as callers that already hold the grid (Python, numpy, xarray) have
// it. The nodes are copied into the same grid model the file readers fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "grid/model/GridImport.h"

namespace crustdens {

// A read-only matrix of node values: element (row, column) lies at
// data + row * rowStride + column * columnStride (strides in elements, either sign), so that
// views of a caller's array (a flipped or transposed one) need no copy.
template <typename T>
struct NodeMatrix {
  const T* data = nullptr;
  std::int64_t rowStride = 0;
  std::int64_t columnStride = 1;

  T At(std::size_t row, std::size_t column) const {
    return data[static_cast<std::int64_t>(row) * rowStride +
                static_cast<std::int64_t>(column) * columnStride];
  }
};

// One row per y coordinate and one column per x coordinate. The coordinates are node positions
// in degrees, equally spaced, ascending or descending. NaN (and values at or above the Surfer
// blank) are blank nodes.
struct GridArrays {
  std::variant<NodeMatrix<float>, NodeMatrix<double>> values;
  const double* x = nullptr;
  std::size_t nx = 0;
  const double* y = nullptr;
  std::size_t ny = 0;
};

// What makes the arrays unusable as a grid (too few nodes, coordinates that are not finite or
// not equally spaced), or nothing when they describe one.
std::optional<std::string> GridArraysFault(const GridArrays& arrays);

// Fills grid with the nodes (as 32-bit floats, blanks as kBlankNode), the geometry from the first
// and last coordinates, and the statistics. False after a message through the grid's sink when
// the arrays are unusable or the nodes do not fit in memory.
bool LoadGridArrays(GridImport& grid, const GridArrays& arrays);

}  // namespace crustdens
