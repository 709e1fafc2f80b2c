// The grid from arrays: checks that the coordinates describe a regular grid, then copies the
// nodes into the columns of data[ix][iy] (iy = 0 at ymin) a strip of rows at a time, so that the
// caller's rows are read in order and the columns written in order.
#include "grid/model/GridArrays.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "grid/GridStatistics.h"

namespace crustdens {

namespace {

// Coordinates may be stored as 32-bit floats (netCDF files often hold them so): a node may lie
// this fraction of a spacing away from its place on the regular axis.
constexpr double kSpacingTolerance = 0.01;
constexpr std::size_t kStripRows = 64;
constexpr const char* kGridName = "the grid given in memory";

std::optional<std::string> AxisFault(const char* name, const double* values, std::size_t count) {
  if (count < 2)
    return fmt::format("{} has {} coordinates; a grid needs at least 2 nodes along an axis", name, count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return fmt::format("{} coordinate {} is not a finite number", name, i);
  }
  const double first = values[0];
  const double step = (values[count - 1] - first) / static_cast<double>(count - 1);
  if (!(std::fabs(step) > 0.0)) return fmt::format("{} coordinates do not change", name);
  for (std::size_t i = 1; i + 1 < count; ++i) {
    const double expected = first + static_cast<double>(i) * step;
    if (std::fabs(values[i] - expected) > kSpacingTolerance * std::fabs(step)) {
      return fmt::format("{} coordinates are not equally spaced ({} at index {}, {} expected)", name,
                         values[i], i, expected);
    }
  }
  return std::nullopt;
}

// Copies the matrix into the grid's columns; rows and columns run in the coordinates' order.
template <typename T>
void CopyNodes(GridImport& grid, const NodeMatrix<T>& matrix, bool flipColumns, bool northUp) {
  const std::size_t nx = grid.nx;
  const std::size_t ny = grid.ny;
  NodeCounter counter;
  grid.blankCount = 0;
  std::vector<float> strip(kStripRows * nx);
  for (std::size_t row0 = 0; row0 < ny; row0 += kStripRows) {
    const std::size_t rows = std::min(kStripRows, ny - row0);
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < nx; ++c)
        strip[r * nx + c] = counter.Take(static_cast<float>(static_cast<double>(matrix.At(row0 + r, c))));
    }
    for (std::size_t c = 0; c < nx; ++c) {
      float* column = grid.data[flipColumns ? nx - 1 - c : c];
      for (std::size_t r = 0; r < rows; ++r)
        column[northUp ? ny - 1 - (row0 + r) : row0 + r] = strip[r * nx + c];
    }
  }
  counter.Finish(grid);
}

}  // namespace

std::optional<std::string> GridArraysFault(const GridArrays& arrays) {
  const bool hasValues = std::visit([](const auto& m) { return m.data != nullptr; }, arrays.values);
  if (!hasValues || !arrays.x || !arrays.y)
    return std::string("values and both coordinate arrays are required");
  if (auto fault = AxisFault("x", arrays.x, arrays.nx)) return fault;
  return AxisFault("y", arrays.y, arrays.ny);
}

bool LoadGridArrays(GridImport& grid, const GridArrays& arrays) {
  if (const std::optional<std::string> fault = GridArraysFault(arrays)) {
    grid.Notify(fmt::format("Grid header of {} is not valid: {}", kGridName, *fault));
    return false;
  }
  const double x0 = arrays.x[0], x1 = arrays.x[arrays.nx - 1];
  const double y0 = arrays.y[0], y1 = arrays.y[arrays.ny - 1];
  grid.formatCode = kFormatArrays;
  grid.gdalDriver.clear();
  grid.nx = static_cast<std::uint32_t>(std::min<std::size_t>(arrays.nx, UINT32_MAX));
  grid.ny = static_cast<std::uint32_t>(std::min<std::size_t>(arrays.ny, UINT32_MAX));
  grid.xmin = std::min(x0, x1);
  grid.xmax = std::max(x0, x1);
  grid.ymin = std::min(y0, y1);
  grid.ymax = std::max(y0, y1);
  grid.zmin = grid.zmax = 0.0;
  if (grid.nx != arrays.nx || grid.ny != arrays.ny) {
    grid.Notify(fmt::format("Grid header of {} is not valid: node counts out of range", kGridName));
    return false;
  }
  if (!grid.HeaderIsSound(kGridName, GeometryFrom::Limits) || !grid.DeriveFromLimits()) return false;
  std::visit([&](const auto& matrix) { CopyNodes(grid, matrix, x1 < x0, y1 < y0); }, arrays.values);
  return true;
}

}  // namespace crustdens
