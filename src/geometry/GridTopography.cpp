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

#include "geometry/Angles.h"

namespace crustdens {

namespace {

constexpr double kOneOver3600 = 1.0 / 3600.0;
// Edges whose surface line and boundary chord make a smaller squared sine count as parallel:
// well above the rounding of the products, far below any real crossing.
constexpr double kParallelTolerance = 1e-13;
// Nodes further than this (metres) from the boundary lie on their side of it however the radius
// rounds (rounding of a radius near 6.4e6 m is below 1e-8 m).
constexpr double kSurelyBelow = 1e-3;

double Dot(const CellPoint& a, const CellPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

CellPoint Minus(const CellPoint& a, const CellPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0}; }

bool AllBelow(const CellPoint& v, double limit) {
  return std::fabs(v.x) < limit && std::fabs(v.y) < limit && std::fabs(v.z) < limit;
}

// Position of node index i through arc-seconds, as the grid's origin and spacing give it.
double NodePosition(double origin, double spacing, std::int64_t i) {
  return ((3600.0 * spacing) * static_cast<double>(i) + 3600.0 * origin) * kOneOver3600;
}

// Where the cosines and sines of the angles of a run of squares' edges go: the low edge's (west,
// south) and the high edge's (east, north).
struct EdgeDirectionTables {
  std::vector<double>*lowCos, *lowSin, *highCos, *highSin;
};

// For each of count squares from node index 0: the angle (radians(position)) of its low edge, at
// the node's position, and of its high edge, one spacing further, as the squares place them.
void EdgeDirections(double origin, double spacing, std::size_t count, double (*radians)(double),
                    const EdgeDirectionTables& out) {
  for (auto* v : {out.lowCos, out.lowSin, out.highCos, out.highSin}) v->resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double low = NodePosition(origin, spacing, static_cast<std::int64_t>(i));
    const double a = radians(low), b = radians(low + spacing);
    (*out.lowCos)[i] = std::cos(a);
    (*out.lowSin)[i] = std::sin(a);
    (*out.highCos)[i] = std::cos(b);
    (*out.highSin)[i] = std::sin(b);
  }
}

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
    const auto c = static_cast<std::size_t>(first);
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

double VectorLength(CellPoint p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

bool EdgeCrossing(CellPoint p1, CellPoint p2, CellPoint p3, CellPoint p4, CellPoint& x) {
  const CellPoint u = Minus(p4, p3);
  if (AllBelow(u, 1e-10)) return false;
  const CellPoint v = Minus(p2, p1);
  if (AllBelow(v, 1e-10)) return false;
  const CellPoint w = Minus(p1, p3);
  const double vv = Dot(v, v);
  const double uu = Dot(u, u);
  const double uv = Dot(u, v);
  const double denominator = vv * uu - uv * uv;
  // Parallel lines: judged relative to the lengths, since the two products are of the order of
  // 1e13 and their difference is rounding where the lines are parallel.
  if (std::fabs(denominator) <= kParallelTolerance * vv * uu) return false;
  const double m = (Dot(w, u) * uv - Dot(w, v) * uu) / denominator;
  x = {p1.x + m * v.x, p1.y + m * v.y, p1.z + m * v.z, 0.0};
  auto between = [](double value, double end1, double end2) {
    return (end1 <= value && value <= end2) || (end2 <= value && value <= end1);
  };
  return between(x.x, p1.x, p2.x) && between(x.y, p1.y, p2.y) && between(x.z, p1.z, p2.z);
}

namespace {

// A triangle the boundary may cut with a corner exactly at b. That corner is its own crossing
// point: the crossing test would find it on both of its edges, and the pattern of three crossings
// names no lone corner. What lies above b is the whole triangle (no corner below), nothing (no
// corner above), or, with one corner above and one below, the solid between the corner at b, the
// corner above and the crossing on the edge between the corner above and the corner below.
double CornerOnBoundaryVolume(double b, const CellPoint (&s)[3], const CellPoint (&bp)[3]) {
  int at = -1, above = -1, below = -1, aboveCount = 0, belowCount = 0;
  for (int k = 0; k < 3; ++k) {
    const double e = s[k].elevation;
    if (e > b) {
      above = k;
      ++aboveCount;
    } else if (e < b) {
      below = k;
      ++belowCount;
    } else {
      at = k;
    }
  }
  if (belowCount == 0) return FrustumVolume(s[0], s[1], s[2], bp[0], bp[1], bp[2]);
  if (aboveCount == 0) return 0.0;
  // One corner above and one below: their edge crosses the boundary between them, whatever the
  // rounding of the crossing test's bounds says, so the crossing point is taken as computed.
  CellPoint x = s[at];  // kept when the two heights are too close for any crossing to be found
  EdgeCrossing(s[above], s[below], bp[above], bp[below], x);
  return FrustumVolume(s[at], s[above], x, bp[at], bp[above], x);
}

}  // namespace

double ClippedTriangleVolume(double rb, double b, const CellPoint (&s)[3], const CellPoint (&bp)[3]) {
  const CellPoint &s1 = s[0], &s2 = s[1], &s3 = s[2];
  const CellPoint &b1 = bp[0], &b2 = bp[1], &b3 = bp[2];
  if (VectorLength(s1) >= rb && VectorLength(s2) >= rb && VectorLength(s3) >= rb) {
    return FrustumVolume(s1, s2, s3, b1, b2, b3);
  }
  if (VectorLength(s1) <= rb && VectorLength(s2) <= rb && VectorLength(s3) <= rb) return 0.0;

  const double e1 = s1.elevation, e2 = s2.elevation, e3 = s3.elevation;
  if (e1 == b || e2 == b || e3 == b) return CornerOnBoundaryVolume(b, s, bp);

  CellPoint x12, x23, x13;
  const bool f12 = EdgeCrossing(s1, s2, b1, b2, x12);
  const bool f23 = EdgeCrossing(s2, s3, b2, b3, x23);
  const bool f13 = EdgeCrossing(s1, s3, b1, b3, x13);
  double volume = 0.0;
  if (f12 && f23 && !f13) {  // C2 alone on its side
    if (e2 >= b) volume += FrustumVolume(x12, s2, x23, x12, b2, x23);
    if (e3 >= b) volume += FrustumVolume(x12, x23, s3, x12, x23, b3);
    if (e3 >= b && e1 >= b) volume += FrustumVolume(x12, s3, s1, x12, b3, b1);
  } else if (f12 && !f23 && f13) {  // C1 alone
    if (e1 >= b) volume += FrustumVolume(x12, x13, s1, x12, x13, b1);
    if (e3 >= b && e2 >= b) volume += FrustumVolume(x12, s2, s3, x12, b2, b3);
    if (e3 >= b) volume += FrustumVolume(x12, s3, x13, x12, b3, x13);
  } else if (!f12 && f23 && f13) {  // C3 alone
    if (e3 >= b) volume += FrustumVolume(x23, s3, x13, x23, b3, x13);
    if (e1 >= b) volume += FrustumVolume(x23, x13, s1, x23, x13, b1);
    if (e1 >= b && e2 >= b) volume += FrustumVolume(x23, s1, s2, x23, b1, b2);
  }
  return volume;
}

GridTopography::GridTopography(double radius, const GridImport& grid, CellGrid cells)
    : radius_(radius),
      grid_(grid),
      windows_(GridLattice{grid.nx, grid.ny, grid.xmin, grid.ymin, grid.dx, grid.dy}, cells) {
  // Directions of the west and east corners of every square column (on a periodic grid also of
  // the window columns past the last one, whose longitudes continue), and of the south and north
  // corners of every square row; the east and north ones are the node position plus the spacing,
  // as the squares place them.
  const auto nx = static_cast<std::size_t>(windows_.WindowColumns());
  EdgeDirections(grid.xmin, grid.dx, nx, AzimuthRadians, {&westCos_, &westSin_, &eastCos_, &eastSin_});
  EdgeDirections(grid.ymin, grid.dy, grid.ny, ColatitudeRadians,
                 {&southCos_, &southSin_, &northCos_, &northSin_});
}

NodeWindow GridTopography::CellNodeWindow(double lon, double lat) const {
  if (!grid_.inMemory) return NodeWindow{};
  return windows_.Window(lon, lat);
}

const float* GridTopography::Column(std::int64_t ix) const {
  return grid_.data[static_cast<std::size_t>(windows_.Column(ix))];
}

bool GridTopography::CellHasLand(double lon, double lat) const {
  const NodeWindow w = CellNodeWindow(lon, lat);
  if (w.Empty()) return false;
  const auto column = [this](std::int64_t ix) { return Column(ix); };
  PrefetchRuns(column, w.ix0, w.ix1 - w.ix0, w.iy0, w.iy1 - w.iy0);
  for (std::int64_t ix = w.ix0; ix < w.ix1; ++ix) {
    const float* nodes = Column(ix);
    for (std::int64_t iy = w.iy0; iy < w.iy1; ++iy) {
      const float v = nodes[iy];
      if (v > 0.0f && !IsBlankNode(v)) return true;
    }
  }
  return false;
}

double GridTopography::TopographyVolume(double lon, double lat, double b) const {
  const NodeWindow w = CellNodeWindow(lon, lat);
  if (w.Empty()) return 0.0;
  SquareSum sum(radius_, b,
                ColumnDirections{westCos_.data(), westSin_.data(), eastCos_.data(), eastSin_.data()});
  auto rowOfSquares = [&](std::int64_t iy) {
    const double yA = NodePosition(grid_.ymin, grid_.dy, iy);
    const double yB = yA + grid_.dy;
    const auto r = static_cast<std::size_t>(iy);
    return SquareRow{{southSin_[r], southCos_[r], northSin_[r], northCos_[r]}, yA<90.0, yB> - 90.0};
  };
  const std::int64_t width = w.ix1 - w.ix0 + 1;  // node columns, the east edge's included
  const std::int64_t tileRows = kTileNodes / width;
  if (tileRows < 2) {
    // Windows wider than the tile (grids finer than an arc-second): chunks straight from the
    // columns.
    float south[kChunk + 1], north[kChunk + 1];
    for (std::int64_t iy = w.iy0; iy < w.iy1; ++iy) {
      const SquareRow row = rowOfSquares(iy);
      for (std::int64_t first = w.ix0; first < w.ix1; first += kChunk) {
        const int n = static_cast<int>(std::min<std::int64_t>(kChunk, w.ix1 - first));
        for (int k = 0; k <= n; ++k) {
          const float* column = Column(first + k);
          south[k] = column[iy];
          north[k] = column[iy + 1];
        }
        sum.Add(row, first, n, south, north);
      }
    }
    return sum.Total();
  }
  // The window's nodes copied a tile of whole rows at a time, each column a contiguous run of the
  // grid's storage, into rows that the chunks then read contiguously.
  float tile[kTileNodes];
  for (std::int64_t iy = w.iy0; iy < w.iy1;) {
    const std::int64_t rows = std::min(tileRows - 1, w.iy1 - iy);  // rows of squares in this tile
    PrefetchRuns([this](std::int64_t ix) { return Column(ix); }, w.ix0, width, iy, rows + 1);
    for (std::int64_t c = 0; c < width; ++c) {
      const float* column = Column(w.ix0 + c) + iy;
      for (std::int64_t q = 0; q <= rows; ++q) tile[q * width + c] = column[q];
    }
    for (std::int64_t q = 0; q < rows; ++q, ++iy) {
      const SquareRow row = rowOfSquares(iy);
      const float* south = &tile[q * width];
      const float* north = south + width;
      for (std::int64_t first = w.ix0; first < w.ix1; first += kChunk) {
        const int n = static_cast<int>(std::min<std::int64_t>(kChunk, w.ix1 - first));
        sum.Add(row, first, n, south + (first - w.ix0), north + (first - w.ix0));
      }
    }
  }
  return sum.Total();
}

}  // namespace crustdens
