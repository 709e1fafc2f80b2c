// The land test and the topography volume over a grid held in memory.
//
// Every triangle is computed with exactly the arithmetic of a corner-by-corner conversion (the
// same sines and cosines, products and sums in the same order), so results do not depend on the
// shortcuts taken here: the sines and cosines of every node row and column are computed once per
// grid, squares that lie wholly below the boundary are passed over without arithmetic, the
// squares of a row are computed a chunk at a time in vector-friendly loops as if wholly above the
// boundary (the common case), and only triangles that the boundary may cut or that have a blank
// corner take the clipping path. The sum is still formed square by square in the literal order.
#include "geometry/GridTopography.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "geometry/Angles.h"

namespace crustdens {

namespace {

// Squares are taken this many at a time along a row.
constexpr std::int64_t kChunk = 64;

// Sines and cosines of the colatitudes of a row of squares' south and north corners.
struct RowDirections {
  double sinS, cosS, sinN, cosN;
};
// Cosines and sines of the azimuths of the west and east corners of a chunk's squares.
struct ColumnDirections {
  const double *westCos, *westSin, *eastCos, *eastSin;
};

// Above the boundary however the radius rounds, and not blank.
bool Above(float elevation, double aboveLimit) {
  return static_cast<double>(elevation) > aboveLimit && !IsBlankNode(elevation);
}

// What a chunk of squares adds, square by square: each triangle's volume when all its corners lie
// surely above the boundary and none is blank, 0 when the triangle does not exist (beyond a pole)
// or the whole square lies surely below the boundary; other squares are marked for the clipping
// path. Adding 0 leaves the running sum's bits as they are (it is never -0), so the sum can add
// every square's two values in order.
struct ChunkLimits {
  double radius, rb;
  double belowLimit, aboveLimit;
  bool lowerTriangles, upperTriangles;
};

// value when keep is true, otherwise +0: a bit mask rather than a branch (nor a product, which
// would turn an infinite value into not a number).
inline double KeepIf(bool keep, double value) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) & (std::uint64_t{0} - keep));
}

// Both triangles of n squares, each as the volume between its surface and the boundary radius rb
// as if all its corners lay above the boundary: the corners converted and the tetrahedra formed
// with exactly the products and sums of GeoToCartesian and FrustumVolume, square by square, so
// that these loops (which the compiler turns into vector instructions) give the same bits as a
// corner-by-corner conversion.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void WholeSquareVolumes(int n, const float* __restrict south, const float* __restrict north,
                        const ColumnDirections& columns, const RowDirections& row, const ChunkLimits& limits,
                        double* __restrict lowerVolume, double* __restrict upperVolume,
                        double* __restrict needsClipping) {
  // Locals, so that the compiler knows the stores below change none of them.
  const double* __restrict westCos = columns.westCos;
  const double* __restrict westSin = columns.westSin;
  const double* __restrict eastCos = columns.eastCos;
  const double* __restrict eastSin = columns.eastSin;
  const double sinS = row.sinS, cosS = row.cosS, sinN = row.sinN, cosN = row.cosN;
  const double radius = limits.radius, rb = limits.rb;
  const double belowLimit = limits.belowLimit, aboveLimit = limits.aboveLimit;
  const bool lowerTriangles = limits.lowerTriangles, upperTriangles = limits.upperTriangles;
  for (int k = 0; k < n; ++k) {
    const double esw = south[k], enw = north[k], ese = south[k + 1], ene = north[k + 1];
    const double swx = sinS * westCos[k], swy = sinS * westSin[k], swz = cosS;
    const double nwx = sinN * westCos[k], nwy = sinN * westSin[k], nwz = cosN;
    const double sex = sinS * eastCos[k], sey = sinS * eastSin[k], sez = cosS;
    const double nex = sinN * eastCos[k], ney = sinN * eastSin[k], nez = cosN;
    const double rsw = radius + esw, rnw = radius + enw, rse = radius + ese, rne = radius + ene;
    const double lowerSurface =
        std::fabs(SignedDeterminant(rsw * swx, rsw * swy, rsw * swz, rnw * nwx, rnw * nwy, rnw * nwz,
                                    rse * sex, rse * sey, rse * sez)) *
        kOneSixth;
    const double lowerBoundary = std::fabs(SignedDeterminant(rb * swx, rb * swy, rb * swz, rb * nwx, rb * nwy,
                                                             rb * nwz, rb * sex, rb * sey, rb * sez)) *
                                 kOneSixth;
    const double upperSurface =
        std::fabs(SignedDeterminant(rnw * nwx, rnw * nwy, rnw * nwz, rne * nex, rne * ney, rne * nez,
                                    rse * sex, rse * sey, rse * sez)) *
        kOneSixth;
    const double upperBoundary = std::fabs(SignedDeterminant(rb * nwx, rb * nwy, rb * nwz, rb * nex, rb * ney,
                                                             rb * nez, rb * sex, rb * sey, rb * sez)) *
                                 kOneSixth;
    // Above the boundary however the radius rounds, and not blank (nor not a number). Bitwise
    // operators, so that the loop has no branches to keep it from vector instructions.
    const bool aSW = (esw > aboveLimit) & (esw < kSurferBlank),
               aNW = (enw > aboveLimit) & (enw < kSurferBlank);
    const bool aSE = (ese > aboveLimit) & (ese < kSurferBlank),
               aNE = (ene > aboveLimit) & (ene < kSurferBlank);
    const bool below = (esw < belowLimit) & (enw < belowLimit) & (ese < belowLimit) & (ene < belowLimit);
    const bool lower = lowerTriangles & aSW & aNW & aSE, upper = upperTriangles & aNW & aNE & aSE;
    const double lowerWhole = std::fabs(lowerBoundary - lowerSurface);
    const double upperWhole = std::fabs(upperBoundary - upperSurface);
    lowerVolume[k] = KeepIf(lower, lowerWhole);
    upperVolume[k] = KeepIf(upper, upperWhole);
    const bool clip = (!below) & ((lowerTriangles & (!lower)) | (upperTriangles & (!upper)));
    needsClipping[k] = KeepIf(clip, 1.0);
  }
}

// A grid triangle's corner: the surface point (with its elevation) and the boundary point on the
// same ray.
struct Corner {
  CellPoint s, b;
};

Corner Convert(double sinT, double cosT, double cosP, double sinP, float elevation, double radius, double b) {
  const double x = sinT * cosP;
  const double y = sinT * sinP;
  const double z = cosT;
  const double e = elevation;
  const double r1 = radius + e;
  const double r2 = radius + b;
  return {{r1 * x, r1 * y, r1 * z, e}, {r2 * x, r2 * y, r2 * z, 0.0}};
}

// The volume of square k's lower (SW, NW, SE) or upper (NW, NE, SE) triangle when not all of its
// corners lie surely above the boundary: nothing with a blank corner, otherwise clipped.
double CutTriangleVolume(double radius, double b, const ColumnDirections& columns, const RowDirections& row,
                         int k, float e1, float e2, float e3, bool upper) {
  if (IsBlankNode(e1) || IsBlankNode(e2) || IsBlankNode(e3)) return 0.0;
  const double sinT1 = upper ? row.sinN : row.sinS, cosT1 = upper ? row.cosN : row.cosS;
  const double cosP2 = upper ? columns.eastCos[k] : columns.westCos[k];
  const double sinP2 = upper ? columns.eastSin[k] : columns.westSin[k];
  const Corner c1 = Convert(sinT1, cosT1, columns.westCos[k], columns.westSin[k], e1, radius, b);
  const Corner c2 = Convert(row.sinN, row.cosN, cosP2, sinP2, e2, radius, b);
  const Corner c3 = Convert(row.sinS, row.cosS, columns.eastCos[k], columns.eastSin[k], e3, radius, b);
  const CellPoint s[3] = {c1.s, c2.s, c3.s};
  const CellPoint bp[3] = {c1.b, c2.b, c3.b};
  return ClippedTriangleVolume(radius + b, b, s, bp);
}

// Asks for the runs of count nodes from row firstRow of the window columns firstColumn ..
// firstColumn + columns - 1 (column(ix) gives their nodes) to be brought into the caches. A
// cell's window touches a few cache lines in each of many columns, far apart in memory: fetched
// one column after the other they cost a memory latency each, requested all at once they arrive
// together.
template <typename ColumnNodes>
void PrefetchRuns(const ColumnNodes& column, std::int64_t firstColumn, std::int64_t columns,
                  std::int64_t firstRow, std::int64_t count) {
  constexpr std::int64_t kLine = 64 / sizeof(float);
  for (std::int64_t c = 0; c < columns; ++c) {
    const float* run = column(firstColumn + c) + firstRow;
    for (std::int64_t q = 0; q < count; q += kLine) __builtin_prefetch(run + q);
    __builtin_prefetch(run + count - 1);  // the last line, when the run starts inside a line
  }
}

// Nodes a cell's tile holds: 61 x 61 nodes of a 1 arc-minute grid fit, on the stack.
constexpr std::int64_t kTileNodes = 8192;

// A row of squares: the directions of its south and north corners and which of its triangles
// exist (none beyond a pole).
struct SquareRow {
  RowDirections directions;
  bool lowerTriangles, upperTriangles;
};

// The running sum of a cell's triangles, added square by square in the order of the squares
// (rows from the south, squares from the west), lower triangle before upper.
class SquareSum {
 public:
  SquareSum(double radius, double b, const ColumnDirections& columns)
      : radius_(radius),
        b_(b),
        rb_(radius + b),
        belowLimit_(static_cast<float>(b - kSurelyBelow)),
        aboveLimit_(b + kSurelyBelow),
        columns_(columns) {}

  // The squares first .. first + n - 1 of a row, whose south and north nodes (n + 1 of each, from
  // column first) are given.
  void Add(const SquareRow& row, std::int64_t first, int n, const float* south, const float* north) {
    bool allBelow = true;
    for (int k = 0; k <= n; ++k) allBelow &= south[k] < belowLimit_ && north[k] < belowLimit_;
    // A chunk wholly below the boundary adds nothing, whatever the corners' rounding.
    if (allBelow) return;
    const auto c = static_cast<std::ptrdiff_t>(first);
    const ColumnDirections columns{columns_.westCos + c, columns_.westSin + c, columns_.eastCos + c,
                                   columns_.eastSin + c};
    const ChunkLimits limits{radius_, rb_, belowLimit_, aboveLimit_, row.lowerTriangles, row.upperTriangles};
    WholeSquareVolumes(n, south, north, columns, row.directions, limits, lowerVolume_, upperVolume_,
                       needsClipping_);
    double sum = sum_;  // in a register across the calls below
    for (int k = 0; k < n; ++k) {
      if (needsClipping_[k] != 0.0) Clip(row, columns, k, south, north);
      sum += lowerVolume_[k];
      sum += upperVolume_[k];
    }
    sum_ = sum;
  }

  // A square that the cell's edges cut, after the squares before it, piece by piece.
  void AddClipped(const SquareClipper& clipper, std::int64_t ix, std::int64_t iy,
                  const SquareClipper::SquareNodes& nodes) {
    clipper.AddVolume(ix, iy, nodes, b_, sum_);
  }

  double Total() const { return sum_; }

 private:
  // The triangles of square k that are not whole, through the clipping path.
  void Clip(const SquareRow& row, const ColumnDirections& columns, int k, const float* south,
            const float* north) {
    const float sw = south[k], nw = north[k], se = south[k + 1], ne = north[k + 1];
    const bool aSW = Above(sw, aboveLimit_), aNW = Above(nw, aboveLimit_);
    const bool aSE = Above(se, aboveLimit_), aNE = Above(ne, aboveLimit_);
    if (row.lowerTriangles && !(aSW && aNW && aSE))
      lowerVolume_[k] = CutTriangleVolume(radius_, b_, columns, row.directions, k, sw, nw, se, false);
    if (row.upperTriangles && !(aNW && aNE && aSE))
      upperVolume_[k] = CutTriangleVolume(radius_, b_, columns, row.directions, k, nw, ne, se, true);
  }

  double radius_, b_, rb_;
  float belowLimit_;
  double aboveLimit_;
  ColumnDirections columns_;
  double lowerVolume_[kChunk], upperVolume_[kChunk], needsClipping_[kChunk];
  double sum_ = 0.0;
};

}  // namespace

GridTopography::GridTopography(double radius, const GridImport& grid, CellGrid cells)
    : radius_(radius),
      grid_(grid),
      windows_(GridLattice{grid.nx, grid.ny, grid.xmin, grid.ymin, grid.dx, grid.dy}, cells),
      angles_(windows_.Lattice(), windows_.WindowColumns()) {}

CellWindow GridTopography::CellWindowOf(double lon, double lat) const {
  if (!grid_.inMemory) return CellWindow{};
  return windows_.Window(lon, lat);
}

NodeWindow GridTopography::CellNodeWindow(double lon, double lat) const {
  return CellWindowOf(lon, lat).squares;
}

const float* GridTopography::Column(std::int64_t ix) const {
  return grid_.data[static_cast<std::size_t>(windows_.Column(ix))];
}

SquareClipper::SquareNodes GridTopography::NodesOf(std::int64_t ix, std::int64_t iy) const {
  const float* west = Column(ix);
  const float* east = Column(ix + 1);
  const auto south = static_cast<std::size_t>(windows_.Row(iy)),
             north = static_cast<std::size_t>(windows_.Row(iy + 1));
  return {west[south], west[north], east[south], east[north]};
}

void GridTopography::CopyColumnRun(std::int64_t ix, std::int64_t iy, std::int64_t count, float* out,
                                   std::int64_t stride) const {
  const float* column = Column(ix);
  if (iy >= 0 && iy + count <= static_cast<std::int64_t>(grid_.ny)) {
    column += iy;  // rows within the grid: a contiguous run of its storage
    for (std::int64_t q = 0; q < count; ++q) out[q * stride] = column[q];
  } else {
    for (std::int64_t q = 0; q < count; ++q) out[q * stride] = column[windows_.Row(iy + q)];
  }
}

bool GridTopography::CellHasLand(double lon, double lat) const {
  const CellWindow cell = CellWindowOf(lon, lat);
  if (cell.Empty()) return false;
  const NodeWindow& w = cell.squares;
  // Most cells are decided by their nodes alone: without a node above 0 among them, no point of
  // their surface rises above 0.
  const std::int64_t firstRow = windows_.Row(w.iy0), lastRow = windows_.Row(w.iy1);
  const auto column = [this](std::int64_t ix) { return Column(ix); };
  PrefetchRuns(column, w.ix0, w.ix1 - w.ix0 + 1, firstRow, lastRow - firstRow + 1);
  bool anyAbove = false;
  for (std::int64_t ix = w.ix0; ix <= w.ix1 && !anyAbove; ++ix) {
    const float* nodes = Column(ix);
    for (std::int64_t iy = firstRow; iy <= lastRow; ++iy) {
      const float v = nodes[iy];
      if (v > 0.0f && !IsBlankNode(v)) {
        anyAbove = true;
        break;
      }
    }
  }
  if (!anyAbove) return false;
  // Otherwise the node above 0 must belong to a triangle without a blank corner, inside the cell
  // or on its edges.
  std::optional<SquareClipper> clipper;
  if (cell.Clipped()) clipper.emplace(radius_, windows_.Lattice(), angles_, cell);
  const NodeWindow& whole = cell.whole;
  for (std::int64_t iy = w.iy0; iy < w.iy1; ++iy) {
    for (std::int64_t ix = w.ix0; ix < w.ix1; ++ix) {
      const SquareClipper::SquareNodes n = NodesOf(ix, iy);
      if (ix < whole.ix0 || ix >= whole.ix1 || iy < whole.iy0 || iy >= whole.iy1) {
        if (clipper->HasLand(ix, iy, n)) return true;
        continue;
      }
      const bool lower = !IsBlankNode(n.sw) && !IsBlankNode(n.nw) && !IsBlankNode(n.se);
      const bool upper = !IsBlankNode(n.nw) && !IsBlankNode(n.ne) && !IsBlankNode(n.se);
      if (lower && (n.sw > 0.0f || n.nw > 0.0f || n.se > 0.0f)) return true;
      if (upper && (n.nw > 0.0f || n.ne > 0.0f || n.se > 0.0f)) return true;
    }
  }
  return false;
}

double GridTopography::TopographyVolume(double lon, double lat, double b) const {
  const CellWindow cell = CellWindowOf(lon, lat);
  if (cell.Empty()) return 0.0;
  const NodeWindow& w = cell.squares;
  SquareSum sum(radius_, b,
                ColumnDirections{angles_.WestCos(), angles_.WestSin(), angles_.EastCos(), angles_.EastSin()});
  std::optional<SquareClipper> clipper;
  if (cell.Clipped()) clipper.emplace(radius_, windows_.Lattice(), angles_, cell);
  const GridLattice& lattice = windows_.Lattice();
  // The columns of whole squares: every other square of the window is clipped at the cell's edges.
  const std::int64_t wholeFirst = std::clamp(cell.whole.ix0, w.ix0, w.ix1);
  const std::int64_t wholeEnd = std::clamp(cell.whole.ix1, wholeFirst, w.ix1);
  // Adds squares from .. to - 1 of row iy, whose south and north nodes (from column from on) are
  // given, in order from the west: those the cell's edges cut one by one, the whole ones a chunk at
  // a time.
  const auto addSquares = [&](std::int64_t iy, std::int64_t from, std::int64_t to, const float* south,
                              const float* north) {
    const bool wholeRow = iy >= cell.whole.iy0 && iy < cell.whole.iy1;
    const std::int64_t first = wholeRow ? std::clamp(wholeFirst, from, to) : to;
    const std::int64_t end = wholeRow ? std::clamp(wholeEnd, first, to) : to;
    const auto clipped = [&](std::int64_t ix) {
      const std::int64_t k = ix - from;
      sum.AddClipped(*clipper, ix, iy, {south[k], north[k], south[k + 1], north[k + 1]});
    };
    for (std::int64_t ix = from; ix < first; ++ix) clipped(ix);
    if (first < end) {
      const double yA = NodePosition(lattice.ymin, lattice.dy, iy);
      const double yB = yA + lattice.dy;
      const SquareRow row{
          {angles_.SouthSin()[iy], angles_.SouthCos()[iy], angles_.NorthSin()[iy], angles_.NorthCos()[iy]},
          yA<90.0, yB> - 90.0};
      for (std::int64_t chunk = first; chunk < end; chunk += kChunk) {
        const int n = static_cast<int>(std::min<std::int64_t>(kChunk, end - chunk));
        sum.Add(row, chunk, n, south + (chunk - from), north + (chunk - from));
      }
    }
    for (std::int64_t ix = end; ix < to; ++ix) clipped(ix);
  };
  const std::int64_t width = w.ix1 - w.ix0 + 1;  // node columns, the east edge's included
  const std::int64_t tileRows = kTileNodes / width;
  if (tileRows < 2) {
    // Windows wider than the tile (grids finer than half an arc-second): a chunk of nodes at a
    // time straight from the columns.
    float south[kChunk + 1], north[kChunk + 1];
    for (std::int64_t iy = w.iy0; iy < w.iy1; ++iy) {
      const auto southRow = static_cast<std::size_t>(windows_.Row(iy));
      const auto northRow = static_cast<std::size_t>(windows_.Row(iy + 1));
      for (std::int64_t from = w.ix0; from < w.ix1; from += kChunk) {
        const std::int64_t n = std::min<std::int64_t>(kChunk, w.ix1 - from);
        for (std::int64_t k = 0; k <= n; ++k) {
          const float* column = Column(from + k);
          south[k] = column[southRow];
          north[k] = column[northRow];
        }
        addSquares(iy, from, from + n, south, north);
      }
    }
    return sum.Total();
  }
  // The window's nodes copied a tile of whole rows at a time, each column a contiguous run of the
  // grid's storage, into rows that the chunks then read contiguously.
  float tile[kTileNodes];
  const auto column = [this](std::int64_t ix) { return Column(ix); };
  for (std::int64_t iy = w.iy0; iy < w.iy1;) {
    const std::int64_t rows = std::min(tileRows - 1, w.iy1 - iy);  // rows of squares in this tile
    const std::int64_t firstRow = windows_.Row(iy);
    PrefetchRuns(column, w.ix0, width, firstRow, windows_.Row(iy + rows) - firstRow + 1);
    for (std::int64_t c = 0; c < width; ++c) CopyColumnRun(w.ix0 + c, iy, rows + 1, tile + c, width);
    for (std::int64_t q = 0; q < rows; ++q, ++iy) {
      const float* south = &tile[q * width];
      addSquares(iy, w.ix0, w.ix1, south, south + width);
    }
  }
  return sum.Total();
}

}  // namespace crustdens
