// Cell windows over a grid: the covered part of a cell in node-index units, the squares it
// touches, and the longitude wrap of global grids.
#include "geometry/NodeWindow.h"

#include <algorithm>
#include <cmath>

namespace crustdens {

namespace {

// A cell edge within this fraction of a node spacing of a node line lies on that line.
constexpr double kOnNodeTolerance = 1e-9;
// Spans and extents are compared within this fraction of a spacing: real files store spacings
// rounded (1/3 as 0.3333333).
constexpr double kSpacingSlack = 0.01;

// q, or the whole number within the tolerance of it.
double OnNodeLine(double q) {
  const double nearest = std::round(q);
  return std::fabs(q - nearest) <= kOnNodeTolerance ? nearest : q;
}

// The fraction in (0, 1) at which an edge at node-index place q cuts its square, or 0 on a node
// line.
double CutFraction(double q) {
  const double fraction = q - std::floor(q);
  return fraction <= kOnNodeTolerance || fraction >= 1.0 - kOnNodeTolerance ? 0.0 : fraction;
}

// q, or the place of the common cut in its square when q lies within the tolerance of it.
double OnCommonCut(double q, double cut) {
  if (cut == 0.0) return q;
  const double square = std::floor(q);
  return std::fabs(q - square - cut) <= kOnNodeTolerance ? square + cut : q;
}

std::int64_t Index(double q) { return static_cast<std::int64_t>(std::clamp(q, -1e15, 1e15)); }

bool Near(double a, double b, double slack) { return std::fabs(a - b) <= slack; }

bool RowsWithinThePoles(const GridLattice& g) {
  return g.ymin >= -90.0 - 0.5 * g.dy && g.YMax() <= 90.0 + 0.5 * g.dy;
}

// Columns in one turn, or 0 when the grid is not periodic.
std::int64_t PeriodOf(const GridLattice& g) {
  if (g.nx < 2 || g.ny < 1 || !(g.dx > 0.0) || !(g.dy > 0.0)) return 0;
  if (!RowsWithinThePoles(g)) return 0;
  const double slack = kSpacingSlack * g.dx;
  if (Near(static_cast<double>(g.nx) * g.dx, 360.0, slack)) return g.nx;
  if (Near(static_cast<double>(g.nx - 1) * g.dx, 360.0, slack)) return g.nx - 1;
  return 0;
}

// The lattice with the spacing of a periodic grid one turn over its period, and that of rows from
// pole to pole (nodes on the poles or half a row inside them) 180 degrees over their count.
GridLattice ExactSpacings(GridLattice g, std::int64_t period) {
  if (period > 0) g.dx = 360.0 / static_cast<double>(period);
  if (g.ny >= 2 && g.dy > 0.0 && RowsWithinThePoles(g)) {
    const double slack = kSpacingSlack * g.dy;
    if (Near(static_cast<double>(g.ny) * g.dy, 180.0, slack)) {
      g.dy = 180.0 / static_cast<double>(g.ny);
    } else if (Near(static_cast<double>(g.ny - 1) * g.dy, 180.0, slack)) {
      g.dy = 180.0 / static_cast<double>(g.ny - 1);
    }
  }
  return g;
}

}  // namespace

CellWindows::CellWindows(const GridLattice& lattice, CellGrid cells) : cells_(cells) {
  period_ = PeriodOf(lattice);
  lattice_ = ExactSpacings(lattice, period_);
  windowColumns_ = lattice.nx + 1;
  if (period_ > 0) {
    // A west edge just short of a whole turn may round onto column period; the cell's squares
    // then run a cell further, and one more column closes them.
    const double perCell = std::ceil(cells.Size() / lattice_.dx);
    windowColumns_ = std::max(windowColumns_, period_ + static_cast<std::int64_t>(perCell) + 2);
  }
  const GridLattice& g = lattice_;
  if (g.nx < 2 || g.ny < 2 || !(g.dx > 0.0) || !(g.dy > 0.0)) return;
  // The edges nearest the first node: cell edges lie at whole multiples of the size from -180 in
  // longitude and -90 in latitude.
  const double size = cells.Size();
  const double west = -180.0 + size * std::round((g.xmin + 180.0) / size);
  const double south = -90.0 + size * std::round((g.ymin + 90.0) / size);
  const double cutU = CutFraction(OnNodeLine((west - g.xmin) / g.dx));
  const double cutV = CutFraction(OnNodeLine((south - g.ymin) / g.dy));
  // A fraction only when the size is a whole number of spacings: otherwise the edges cut the
  // squares each at its own.
  const auto whole = [](double spacings) { return std::fabs(spacings - std::round(spacings)) <= 1e-9; };
  if (std::isfinite(cutU) && whole(size / g.dx)) cutU_ = cutU;
  if (std::isfinite(cutV) && whole(size / g.dy)) cutV_ = cutV;
}

bool CellWindows::RowHoldsCellEdge(std::int64_t iy) const {
  const GridLattice& g = lattice_;
  const double size = cells_.Size();
  // The cell edge nearest the middle of the row, placed as Window places it.
  const double middle = g.ymin + (static_cast<double>(iy) + 0.5) * g.dy;
  const double edge = -90.0 + size * std::round((middle + 90.0) / size);
  const double v = OnCommonCut(OnNodeLine((edge - g.ymin) / g.dy), cutV_);
  return std::floor(v) == static_cast<double>(iy) && v != std::floor(v);
}

CellWindow CellWindows::Window(double lon, double lat) const {
  const GridLattice& g = lattice_;
  CellWindow w;
  if (g.nx < 2 || g.ny < 2) return w;
  const CellEdges edges = cells_.Edges(lon, lat);
  double west = edges.west;
  if (period_ > 0) {
    if (!std::isfinite(lon)) return w;
    west -= 360.0 * std::floor((west - g.xmin) / 360.0);
  }
  const double east = west + cells_.Size();
  const auto u = [&](double x) { return OnCommonCut(OnNodeLine((x - g.xmin) / g.dx), cutU_); };
  const auto v = [&](double y) { return OnCommonCut(OnNodeLine((y - g.ymin) / g.dy), cutV_); };
  double u0 = u(west), u1 = u(east);
  double v0 = v(edges.south), v1 = v(edges.north);
  // The surface reaches half a spacing beyond the outer nodes, and never past a pole.
  if (period_ == 0) {
    u0 = std::max(u0, -0.5);
    u1 = std::min(u1, static_cast<double>(g.nx) - 0.5);
  }
  v0 = std::max({v0, -0.5, OnNodeLine((-90.0 - g.ymin) / g.dy)});
  v1 = std::min({v1, static_cast<double>(g.ny) - 0.5, OnNodeLine((90.0 - g.ymin) / g.dy)});
  if (!(u0 < u1 && v0 < v1)) return w;  // also a cell of no finite place
  w.u0 = u0;
  w.u1 = u1;
  w.v0 = v0;
  w.v1 = v1;
  using std::ceil, std::floor;
  w.squares = {Index(floor(u0)), std::min(Index(ceil(u1)), windowColumns_ - 1), Index(floor(v0)),
               Index(ceil(v1))};
  w.whole = {Index(ceil(u0)), Index(floor(u1)), Index(ceil(v0)), Index(floor(v1))};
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
