// The squares of one row of a cell's window: what they add to the cell's topography volume at a
// boundary height, and whether the surface over them rises above sea level. The whole-grid
// topography and the streamed run both take a cell's squares through here, row by row, so a row
// of a cell adds the same bits whichever of them holds the nodes.
#pragma once

#include <cstdint>
#include <optional>

#include "geometry/CellGrid.h"
#include "geometry/NodeWindow.h"
#include "geometry/SquareClipping.h"
#include "geometry/StripSolids.h"

namespace crustdens {

// Squares are taken this many at a time along a row.
inline constexpr std::int64_t kSquareChunk = 64;

// Sines and cosines of the colatitudes of a row of squares' south and north corners.
struct RowDirections {
  double sinS, cosS, sinN, cosN;
};
// Cosines and sines of the azimuths of the west and east corners of a run of squares.
struct ColumnDirections {
  const double *westCos, *westSin, *eastCos, *eastSin;
};
// A row of squares: the directions of its south and north corners and which of its triangles
// exist (none beyond a pole).
struct SquareRow {
  RowDirections directions;
  bool lowerTriangles, upperTriangles;
};

// The running sum of a cell's triangles at one boundary height, added square by square in the
// order they are given (squares of a row from the west), lower triangle before upper.
class SquareSum {
 public:
  // columns: the lattice's tables, indexed by square column.
  SquareSum(double radius, double b, const ColumnDirections& columns);

  // The whole squares first .. first + n - 1 (n <= kSquareChunk) of a row, whose south and north
  // nodes (n + 1 of each, from column first) are given.
  void Add(const SquareRow& row, std::int64_t first, int n, const float* south, const float* north);
  // The same for the same columns of two rows, each to its own sum in its own order, the two running
  // sums formed side by side so that neither waits on the other's additions.
  static void AddTwo(SquareSum& a, const SquareRow& rowA, const float* southA, const float* northA,
                     SquareSum& b, const SquareRow& rowB, const float* southB, const float* northB,
                     std::int64_t first, int n);
  // A square that the cell's edges cut, after the squares before it, piece by piece.
  void AddClipped(const SquareClipper& clipper, std::int64_t ix, std::int64_t iy,
                  const SquareClipper::SquareNodes& nodes) {
    clipper.AddVolume(ix, iy, nodes, b_, sum_);
  }
  // Squares ix0 .. ix0 + n - 1 of row iy that the cell's edges cut (SquareClipper::AddRun).
  void AddClippedRun(const SquareClipper& clipper, std::int64_t ix0, std::int64_t n, std::int64_t iy,
                     const float* south, const float* north) {
    clipper.AddRun(ix0, n, iy, south, north, b_, sum_);
  }

  double Total() const { return sum_; }

 private:
  void Clip(const SquareRow& row, const ColumnDirections& columns, int k, const float* south,
            const float* north);
  // The chunk's triangles into lowerVolume_ and upperVolume_; false when it lies wholly below b.
  bool Weigh(const SquareRow& row, std::int64_t first, int n, const float* south, const float* north);

  double radius_, b_, rb_;
  float belowLimit_;
  double aboveLimit_;
  ColumnDirections columns_;
  double lowerVolume_[kSquareChunk], upperVolume_[kSquareChunk], needsClipping_[kSquareChunk];
  double sum_ = 0.0;
};

// A lattice's cell windows and the directions of its squares' corners, and the work on a row of
// a cell's squares. Safe to share between threads.
class SquareRows {
 public:
  SquareRows(double radius, const GridLattice& lattice, CellGrid cells = {});

  double Radius() const { return radius_; }
  const CellWindows& Windows() const { return windows_; }
  const GridLattice& Lattice() const { return windows_.Lattice(); }
  const SquareAngles& Angles() const { return angles_; }

  // A sum at boundary height b.
  SquareSum Sum(double b) const {
    return SquareSum(
        radius_, b,
        ColumnDirections{angles_.WestCos(), angles_.WestSin(), angles_.EastCos(), angles_.EastSin()});
  }
  // The clipper of a cell whose edges cut squares (cell.Clipped()), with the strip pieces of
  // solids where they hold the cell's rows.
  SquareClipper Clipper(const CellWindow& cell, const StripSolids* solids = nullptr) const {
    return SquareClipper(radius_, windows_.Lattice(), angles_, cell, solids);
  }
  // The same, made in place: a clipper holds some 13 KB of its edge squares, not to be copied.
  void PlaceClipper(std::optional<SquareClipper>& clipper, const CellWindow& cell,
                    const StripSolids* solids = nullptr) const {
    clipper.emplace(radius_, windows_.Lattice(), angles_, cell, solids);
  }
  // The strip pieces of rows of squares first .. last.
  StripSolids Strips(std::int64_t first, std::int64_t last) const {
    return StripSolids(radius_, windows_, angles_, first, last);
  }

  // Adds to sum the squares from .. to - 1 of window row iy of the cell, whose south and north
  // nodes (from window column from on) are given, in order from the west: those the cell's edges
  // cut one by one through clipper (needed when the cell is clipped), the whole ones a chunk at a
  // time.
  void AddSquares(SquareSum& sum, const CellWindow& cell, const SquareClipper* clipper, std::int64_t iy,
                  std::int64_t from, std::int64_t to, const float* south, const float* north) const;
  // The same for rows iy (into a) and iy + 1 (into b), whose nodes are south, middle and north: the
  // same bits in each sum as AddSquares row by row, formed side by side.
  void AddSquaresOfTwoRows(SquareSum& a, SquareSum& b, const CellWindow& cell, const SquareClipper* clipper,
                           std::int64_t iy, std::int64_t from, std::int64_t to, const float* south,
                           const float* middle, const float* north) const;
  // The same at every height of levels, sums[l] for levels.b[l], each square's corners placed
  // once, every triangle with the piece formula of SquareClipper (which keeps its digits at any
  // height): whole squares a chunk at a time, those the cell's edges cut through clipper.
  void AddSquaresAtLevels(const SurfaceLevels& levels, double* sums, const CellWindow& cell,
                          const SquareClipper* clipper, std::int64_t iy, std::int64_t from, std::int64_t to,
                          const float* south, const float* north) const;
  // True when the surface over square (ix, iy)'s part inside the cell rises above 0 somewhere: a
  // triangle without a blank corner has a corner above 0 (or, for a cut square, a corner of a
  // piece with some area).
  static bool SquareHasLand(const CellWindow& cell, const SquareClipper* clipper, std::int64_t ix,
                            std::int64_t iy, const SquareClipper::SquareNodes& nodes);
  // The same for the squares from .. to - 1 of window row iy, given as for AddSquares, square by
  // square (ScanNodes first passes over most rows without land at less cost).
  static bool SquaresHaveLand(const CellWindow& cell, const SquareClipper* clipper, std::int64_t iy,
                              std::int64_t from, std::int64_t to, const float* south, const float* north);

  // What count nodes of a row's south and north nodes say before any square is looked at: whether
  // one lies above sea level (otherwise the squares have no land), and whether one is not surely
  // below height b (otherwise the squares add exactly nothing above b).
  struct NodeScan {
    bool aboveSeaLevel = false;
    bool notSurelyBelow = false;
  };
  static NodeScan ScanNodes(const float* south, const float* north, std::int64_t count, double b);

 private:
  // The window columns first .. end - 1 of row iy whose squares lie wholly inside the cell, within
  // from .. to - 1.
  struct WholeSquares {
    std::int64_t first, end;
  };
  static WholeSquares WholeColumns(const CellWindow& cell, std::int64_t iy, std::int64_t from,
                                   std::int64_t to);
  // The directions of row iy's corners and which of its triangles exist.
  SquareRow RowOf(std::int64_t iy) const;

  double radius_;
  CellWindows windows_;
  SquareAngles angles_;
};

}  // namespace crustdens
