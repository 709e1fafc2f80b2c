// Node windows of cells, with the longitude wrap of global grids.
#include "geometry/NodeWindow.h"

#include <algorithm>
#include <cmath>

namespace crustdens {

namespace {

// A cell edge within this fraction of a node spacing of a node lies on that node.
constexpr double kOnNodeTolerance = 1e-9;
// Spans and extents are compared within this fraction of a spacing: real files store spacings
// rounded (1/3 as 0.3333333).
constexpr double kSpacingSlack = 0.01;

// floor(q), except that a q within the tolerance of a whole number is that number.
std::int64_t NodeIndex(double q) {
  const double nearest = std::round(q);
  const double index = std::fabs(q - nearest) <= kOnNodeTolerance ? nearest : std::floor(q);
  return static_cast<std::int64_t>(std::clamp(index, -1e15, 1e15));
}

bool Near(double a, double b, double slack) { return std::fabs(a - b) <= slack; }

// Columns in one turn, or 0 when the grid is not periodic.
std::int64_t PeriodOf(const GridLattice& g) {
  if (g.nx < 2 || g.ny < 1 || !(g.dx > 0.0) || !(g.dy > 0.0)) return 0;
  const double ymax = g.YMax();
  if (g.ymin < -90.0 - 0.5 * g.dy || ymax > 90.0 + 0.5 * g.dy) return 0;
  const double slack = kSpacingSlack * g.dx;
  if (Near(static_cast<double>(g.nx) * g.dx, 360.0, slack)) return g.nx;
  if (Near(static_cast<double>(g.nx - 1) * g.dx, 360.0, slack)) return g.nx - 1;
  return 0;
}

}  // namespace

CellWindows::CellWindows(const GridLattice& lattice, CellGrid cells)
    : lattice_(lattice), cells_(cells), period_(PeriodOf(lattice)) {
  windowColumns_ = lattice.nx;
  if (period_ > 0) {
    // A west edge just short of a whole turn may round onto column period; the cell's nodes then
    // run a cell further, and one more column closes its squares.
    const double perCell = std::ceil(cells.Size() / lattice.dx);
    windowColumns_ = std::max(lattice.nx, period_ + static_cast<std::int64_t>(perCell) + 2);
  }
}

NodeWindow CellWindows::Window(double lon, double lat) const {
  const GridLattice& g = lattice_;
  NodeWindow w;
  if (g.nx < 2 || g.ny < 2) return w;
  const CellEdges edges = cells_.Edges(lon, lat);
  double west = edges.west;
  if (period_ > 0) {
    if (!std::isfinite(lon)) return w;
    west -= 360.0 * std::floor((west - g.xmin) / 360.0);
  }
  const double east = west + cells_.Size();
  w.ix0 = std::max<std::int64_t>(NodeIndex((west - g.xmin) / g.dx), 0);
  w.ix1 = std::min<std::int64_t>(NodeIndex((east - g.xmin) / g.dx), windowColumns_ - 1);
  w.iy0 = std::max<std::int64_t>(NodeIndex((edges.south - g.ymin) / g.dy), 0);
  w.iy1 = std::min<std::int64_t>(NodeIndex((edges.north - g.ymin) / g.dy), g.ny - 1);
  if (w.Empty()) w = NodeWindow{};
  return w;
}

bool CellWindows::CoversCell(double lon, double lat) const {
  const GridLattice& g = lattice_;
  const CellEdges cell = cells_.Edges(lon, lat);
  // The nodes stand for half a spacing beyond the outer ones.
  const double south = g.ymin - (0.5 + kSpacingSlack) * g.dy;
  const double north = g.YMax() + (0.5 + kSpacingSlack) * g.dy;
  if (!(cell.south >= south && cell.north <= north)) return false;
  if (period_ > 0) return std::isfinite(lon);
  const double west = g.xmin - (0.5 + kSpacingSlack) * g.dx;
  const double east = g.XMax() + (0.5 + kSpacingSlack) * g.dx;
  return cell.west >= west && cell.east <= east;
}

}  // namespace crustdens
