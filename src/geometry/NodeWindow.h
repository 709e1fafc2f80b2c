// Which grid nodes belong to a cell, and whether the grid covers the cell. Kept apart
// from the storage of the nodes: callers map a window column to a grid column with Column().
//
// A grid is periodic in longitude when its rows lie within the poles and its columns span one
// turn, either without a repeated column (nx dx = 360) or with the last column repeating the
// first ((nx - 1) dx = 360). For such a grid the cell is first moved by whole turns so that its
// west edge lies in [xmin, xmin + 360); window columns past the last grid column continue the
// longitudes (xmin + ix dx) and take the nodes of column ix - period. Rows never wrap.
#pragma once

#include <cstdint>

#include "geometry/CellGrid.h"

namespace crustdens {

// The nodes that belong to a cell: ix0 <= ix < ix1, iy0 <= iy < iy1 (window columns, which may
// run past the grid's last column on a periodic grid), with the nodes of column ix1 and row iy1
// closing the cell's squares.
struct NodeWindow {
  std::int64_t ix0 = 0, ix1 = 0, iy0 = 0, iy1 = 0;
  bool Empty() const { return ix1 <= ix0 || iy1 <= iy0; }
};

// Where a grid's nodes stand: node (ix, iy) at (xmin + ix dx, ymin + iy dy).
struct GridLattice {
  std::int64_t nx = 0, ny = 0;
  double xmin = 0.0, ymin = 0.0, dx = 1.0, dy = 1.0;

  // The last node column's longitude and the last node row's latitude.
  double XMax() const { return xmin + static_cast<double>(nx - 1) * dx; }
  double YMax() const { return ymin + static_cast<double>(ny - 1) * dy; }
};

class CellWindows {
 public:
  explicit CellWindows(const GridLattice& lattice, CellGrid cells = {});

  bool Periodic() const { return period_ > 0; }
  // Columns in one turn (0 when the grid is not periodic).
  std::int64_t Period() const { return period_; }
  // Window columns a caller must be able to place: 0 .. WindowColumns() - 1.
  std::int64_t WindowColumns() const { return windowColumns_; }

  // The cell's nodes; empty when the cell misses the grid.
  NodeWindow Window(double lon, double lat) const;
  // The grid column whose nodes window column ix takes.
  std::int64_t Column(std::int64_t ix) const { return ix >= lattice_.nx && period_ > 0 ? ix - period_ : ix; }

  // False when an edge of the cell lies beyond the area the nodes stand for: the node extent
  // widened by half a spacing on each side (a hundredth of a spacing of slack). A periodic grid
  // covers every longitude.
  bool CoversCell(double lon, double lat) const;

 private:
  GridLattice lattice_;
  CellGrid cells_;
  std::int64_t period_ = 0;
  std::int64_t windowColumns_ = 0;
};

}  // namespace crustdens
