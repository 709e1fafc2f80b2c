// The cells' part of the global grid, a row at a time (see CellsPart.h).
#include "CellsPart.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "output/ResultGrid.h"
#include "output/WrittenCells.h"

namespace crustdens::python {

// Lays cells out on the global grid but returns only the rectangle that holds them. The cells go
// into a ResultGrid, which hands back a function that fills one row at a time. One pass over the
// latitudes finds the outer rows, a second over those rows finds the outer columns, and a third
// copies the rectangle. Rows are filled again in each pass rather than kept, which trades time for
// memory. Refused input ends in a ValueError.
py::tuple GridOfCellsPart(const py::array_t<double>& lon, const py::array_t<double>& lat,
                          const py::array_t<double>& values, double cellSize) {
  if (lon.ndim() != 1 || lat.ndim() != 1 || values.ndim() != 1 || lon.shape(0) != lat.shape(0) ||
      lon.shape(0) != values.shape(0)) {
    throw py::value_error("lon, lat and values must be 1-D arrays of one length");
  }
  const std::optional<CellGrid> grid = CellGrid::OfSize(cellSize);
  if (!grid) throw py::value_error("cell_size: " + CellGrid::SizeRule());
  ResultGrid cells(*grid);
  auto lo = lon.unchecked<1>();
  auto la = lat.unchecked<1>();
  auto v = values.unchecked<1>();
  for (py::ssize_t i = 0; i < lon.shape(0); ++i) cells.Add(lo(i), la(i), v(i));
  if (cells.CellCount() == 0) {
    if (cells.OffGlobeCount() == 0)
      throw py::value_error("extent: the run wrote no cell, so its cells have no extent");
    throw py::value_error(
        fmt::format("extent: every cell written lies off the globe, so the cells have no extent ({})",
                    OffGlobeText(cells.OffGlobeCount(), "Dataset")));
  }
  std::string message;
  ResultGridRows rows;
  if (!cells.Rows(rows, [&message](std::string_view text) { message = text; }))
    throw py::value_error(message);
  // The rows that hold a cell, then their columns, one row held at a time.
  const std::size_t columns = rows.layout.Columns();
  std::vector<double> row(columns);
  // The bounds start inverted, so the first row or column found sets both ends, and south > north
  // still means that nothing was found.
  std::size_t south = rows.layout.Rows(), north = 0, west = columns, east = 0;
  for (py::ssize_t i = 0; i < lat.shape(0); ++i) {
    // A latitude that is not finite or lies beyond a pole has no row, so it is skipped before an
    // index is made from it.
    if (!std::isfinite(la(i)) || std::abs(la(i)) > 90.0) continue;
    // The clamp keeps the index on the grid, so a latitude of exactly 90 cannot name a row past
    // the last.
    const auto r = static_cast<std::size_t>(std::clamp<std::int64_t>(
        grid->IndexOf(la(i), -90.0), 0, static_cast<std::int64_t>(rows.layout.Rows()) - 1));
    // Only a row outside the span found so far can widen it, so others are not filled again: with
    // rows 10 to 20 known, 15 is skipped and 21 is looked at.
    if (r < south || r > north) {
      rows.fill(r, row);
      const auto first = std::find_if(row.begin(), row.end(), [](double x) { return !std::isnan(x); });
      if (first == row.end()) continue;  // left out of the grid (off the globe in longitude)
    }
    south = std::min(south, r);
    north = std::max(north, r);
  }
  // The second condition stops the loop at once when no row was found.
  for (std::size_t r = south; r <= north && south <= north; ++r) {
    rows.fill(r, row);
    for (std::size_t c = 0; c < columns; ++c) {
      if (std::isnan(row[c])) continue;
      west = std::min(west, c);
      east = std::max(east, c);
    }
  }
  if (south > north || west > east)
    throw py::value_error("extent: no written cell lies on the grid of the cells");
  py::array_t<double> out(
      {static_cast<py::ssize_t>(north - south + 1), static_cast<py::ssize_t>(east - west + 1)});
  double* target = out.mutable_data();
  for (std::size_t r = south; r <= north; ++r) {
    rows.fill(r, row);
    // The end of a copy is exclusive, hence the 1 added: columns 3 to 5 give 3 values, the width
    // allotted above.
    target = std::copy(row.begin() + static_cast<std::ptrdiff_t>(west),
                       row.begin() + static_cast<std::ptrdiff_t>(east) + 1, target);
  }
  return py::make_tuple(rows.layout.west, south, west, out);
}

}  // namespace crustdens::python
