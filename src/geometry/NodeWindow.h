// Which grid squares a cell covers, where the cell's edges cut them, and whether the grid covers
// the cell. Kept apart from the storage of the nodes: callers map a window column to a grid column
// with Column() and a window row to a grid row with Row().
//
// The surface a grid stands for is its triangulated squares, widened by half a spacing beyond the
// outer nodes (the area that the border nodes of a pixel-registered grid stand for), flat at the
// border nodes' elevations there, and never past a pole. A cell's topography is that surface
// restricted to the cell's rectangle in longitude and latitude: the squares wholly inside it are
// taken whole, the others are clipped at its edges. Positions are handled in node-index units,
// u = (lon - xmin) / dx and v = (lat - ymin) / dy, in which squares are unit squares and a cell
// edge within a billionth of a spacing of a node line lies on it (grids with nodes on the cell
// edges cut no square).
//
// A grid is periodic in longitude when its rows lie within the poles and its columns span one
// turn, either without a repeated column (nx dx = 360) or with the last column repeating the
// first ((nx - 1) dx = 360). For such a grid the cell is first moved by whole turns so that its
// west edge lies in [xmin, xmin + 360); window columns past the last grid column continue the
// longitudes (xmin + ix dx) and take the nodes of column ix - period. Rows never wrap. The strips
// beyond the outer nodes take the nodes of the outer column or row: window column -1 (or nx on a
// grid that does not wrap) and row -1 (or ny).
//
// When the cell size is a whole number of spacings, every cell edge cuts its squares at the same
// fraction of a square (a half on a grid with nodes at the cells' centres): the lattice's common
// cut. Rounding moves that fraction by up to an ulp of the edge's node-index place (some 1e-12 at
// arc-minute spacings), so an edge within a billionth of a spacing of the common cut is put on
// it, as one that close to a node line is put on the line; the squares it cuts then all have one
// shape (StripSolids).
#pragma once

#include <algorithm>
#include <cstdint>

#include "geometry/CellGrid.h"

namespace crustdens {

// Squares ix0 <= ix < ix1, iy0 <= iy < iy1 (window columns and rows), whose nodes run from ix0 to
// ix1 and from iy0 to iy1.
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

// The part of a cell that the grid's surface covers, and the squares under it.
struct CellWindow {
  // Every square that the covered part touches with some area.
  NodeWindow squares;
  // The squares wholly inside the covered part (an empty window when there are none): the others
  // are clipped at its edges.
  NodeWindow whole;
  // The covered part in node-index units: u0 <= u <= u1, v0 <= v <= v1. An edge on a node line is
  // that line's whole number.
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;

  bool Empty() const { return squares.Empty(); }
  bool Clipped() const {
    return whole.ix0 != squares.ix0 || whole.ix1 != squares.ix1 || whole.iy0 != squares.iy0 ||
           whole.iy1 != squares.iy1;
  }
};

class CellWindows {
 public:
  // A lattice that spans one turn in longitude (or the poles in latitude) is taken with the
  // spacing that spans it exactly: files store rounded spacings (1/3 as 0.3333333), which would
  // otherwise move the far nodes off their places and off the nodes they repeat.
  explicit CellWindows(const GridLattice& lattice, CellGrid cells = {});

  // The lattice the windows place the nodes on (the spacing of a global grid made exact).
  const GridLattice& Lattice() const { return lattice_; }
  bool Periodic() const { return period_ > 0; }
  // Columns in one turn (0 when the grid is not periodic).
  std::int64_t Period() const { return period_; }
  // Window columns a caller must be able to place run from -1 to WindowColumns() - 1.
  std::int64_t WindowColumns() const { return windowColumns_; }
  // The fraction of a square, in (0, 1), at which the cells' west and east edges cut it, or 0 when
  // they lie on node lines or cut the squares at no common fraction (that of the cell edge nearest
  // the first node); the same for the south and north edges.
  double CommonCutU() const { return cutU_; }
  double CommonCutV() const { return cutV_; }
  // True when a cell's south or north edge cuts row iy of squares (at any fraction).
  bool RowHoldsCellEdge(std::int64_t iy) const;

  // The cell's squares and the part of it the grid covers; empty when the cell misses the grid.
  CellWindow Window(double lon, double lat) const;
  // The grid column whose nodes window column ix takes.
  std::int64_t Column(std::int64_t ix) const {
    if (period_ > 0 && ix >= lattice_.nx) return ix - period_;
    return std::clamp<std::int64_t>(ix, 0, lattice_.nx - 1);
  }
  // The grid row whose nodes window row iy takes.
  std::int64_t Row(std::int64_t iy) const { return std::clamp<std::int64_t>(iy, 0, lattice_.ny - 1); }

  // False when an edge of the cell lies beyond the area the nodes stand for: the node extent
  // widened by half a spacing on each side (a hundredth of a spacing of slack). A periodic grid
  // covers every longitude.
  bool CoversCell(double lon, double lat) const;

 private:
  GridLattice lattice_;
  CellGrid cells_;
  std::int64_t period_ = 0;
  std::int64_t windowColumns_ = 0;
  double cutU_ = 0.0, cutV_ = 0.0;
};

}  // namespace crustdens
