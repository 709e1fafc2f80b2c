// The strip squares' pieces along a lattice's common cuts, clipped once for every cell.
#include "geometry/StripSolids.h"

#include <cmath>

namespace crustdens {

namespace {

// Beyond any node-index place: a window side that cuts nothing.
constexpr double kFar = 1e18;

// A window whose one side lies on the common cut in square (0, 0) and whose others cut nothing.
CellWindow CutWindow(int side, double cutU, double cutV) {
  CellWindow w;
  w.u0 = side == kWestSide ? cutU : -kFar;
  w.u1 = side == kEastSide ? cutU : kFar;
  w.v0 = side == kSouthSide ? cutV : -kFar;
  w.v1 = side == kNorthSide ? cutV : kFar;
  return w;
}

// A shape whose every piece has at most kMaxStripPieces fanned triangles.
bool StripPiecesFit(const StripShape& shape) {
  return !shape.general && shape.triangles[0].n <= kMaxStripPieces + 2 &&
         shape.triangles[1].n <= kMaxStripPieces + 2;
}

}  // namespace

StripSolids::StripSolids(double radius, const CellWindows& windows, const SquareAngles& angles,
                         std::int64_t first, std::int64_t last)
    : first_(first), last_(last), cutU_(windows.CommonCutU()), cutV_(windows.CommonCutV()) {
  const GridLattice& lattice = windows.Lattice();
  if ((cutU_ == 0.0 && cutV_ == 0.0) || last < first || windows.WindowColumns() < 1) return;
  rows_.resize(static_cast<std::size_t>(last - first + 1));
  for (int side = 0; side < 4; ++side) {
    const bool vertical = side == kWestSide || side == kEastSide;
    if ((vertical ? cutU_ : cutV_) == 0.0) continue;
    const SquareClipper clipper(radius, lattice, angles, CutWindow(side, cutU_, cutV_));
    shapes_[side] = clipper.Strip(side, 0, 0);
    held_[side] = StripPiecesFit(shapes_[side]);
    if (!held_[side]) continue;
    recipes_[side] = StripRecipe(shapes_[side]);
    for (std::int64_t iy = first; iy <= last; ++iy) {
      if (!vertical && !windows.RowHoldsCellEdge(iy)) continue;
      Row& row = rows_[static_cast<std::size_t>(iy - first)];
      clipper.StripSolidsOf(shapes_[side], 0, iy, row.solids[side]);
      row.held[side] = true;
    }
  }
}

bool StripSolids::OnCommonCut(int side, double place) const {
  const double cut = side == kWestSide || side == kEastSide ? cutU_ : cutV_;
  // Within the tolerance at which CellWindows puts an edge on the common cut: the edge's place
  // rounds to an ulp of it.
  return held_[side] && std::fabs(place - std::floor(place) - cut) <= 1e-9;
}

}  // namespace crustdens
