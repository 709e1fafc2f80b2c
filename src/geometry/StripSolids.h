// The shapes and solid angles of the pieces that a lattice's common cuts make of the squares they
// cross, for a run of rows of squares, shared by every cell over those rows.
//
// When every cell edge cuts its squares at the same fraction (CellWindows::CommonCutU, V), the
// squares along a west edge are all cut into the same pieces, and so are those along an east,
// south or north edge. A piece's solid angle depends on its square's latitudes and on the
// longitude differences of its corners, not on where the square lies around the axis: the squares
// of one row along the west edges of all cells have the same pieces turned about the axis. So each
// row's pieces are clipped and their solid angles formed once, at the lattice's column 0, and a
// cell's clipper weighs its strip squares with them, needing no direction and no sine or cosine for
// a piece that lies wholly above the boundary height (the common case).
//
// Expected error. A piece's solid angle formed at column 0 and at its own column differ by the
// rounding of the directions (an ulp over the piece's angular width: some 1e-12 of a piece half an
// arc-minute wide), the same order as the rounding of the piece formula itself; over the thousands
// of pieces of a cell these errors are independent, some 1e-15 of its volume.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/NodeWindow.h"
#include "geometry/SquareClipping.h"
#include "geometry/StripPieces.h"

namespace crustdens {

class StripSolids {
 public:
  // For rows of squares first .. last (from -1 to the lattice's ny - 1): the west and east strips
  // of every row, the south and north ones of the rows that a cell edge cuts. Holds nothing when
  // the lattice has no common cut.
  StripSolids(double radius, const CellWindows& windows, const SquareAngles& angles, std::int64_t first,
              std::int64_t last);

  // True when a cell edge at node-index place `place` on `side` lies on the common cut.
  bool OnCommonCut(int side, double place) const;
  // The shape of the pieces of the squares that side cuts along the common cut.
  const StripShape* Shape(int side) const { return held_[side] ? &shapes_[side] : nullptr; }
  // The same shape as a list of pieces (where Shape is not null).
  const StripRecipe& Recipe(int side) const { return recipes_[side]; }
  // The solid angles of the pieces of row iy's squares on that side; null when not held.
  const StripSolidAngles* Solids(int side, std::int64_t iy) const {
    if (!held_[side] || iy < first_ || iy > last_) return nullptr;
    const Row& row = rows_[static_cast<std::size_t>(iy - first_)];
    return row.held[side] ? &row.solids[side] : nullptr;
  }

 private:
  struct Row {
    StripSolidAngles solids[4] = {};
    bool held[4] = {};
  };

  std::int64_t first_ = 0, last_ = -2;
  double cutU_ = 0.0, cutV_ = 0.0;
  StripShape shapes_[4];
  StripRecipe recipes_[4] = {StripRecipe{shapes_[0]}, StripRecipe{shapes_[1]}, StripRecipe{shapes_[2]},
                             StripRecipe{shapes_[3]}};
  bool held_[4] = {};
  std::vector<Row> rows_;
};

}  // namespace crustdens
