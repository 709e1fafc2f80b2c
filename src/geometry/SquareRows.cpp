// The sums over a row of a cell's squares.
//
// Every whole triangle is computed with exactly the arithmetic of the piece formula of a clipped
// triangle (the same sines and cosines, products and sums in the same order), so results do not depend on
// the shortcuts taken here: the sines and cosines of every node row and column are computed once
// per grid, squares that lie wholly below the boundary are passed over without arithmetic, the
// squares of a row are computed a chunk at a time in vector-friendly loops as if wholly above the
// boundary (the common case), and only triangles that the boundary may cut or that have a blank
// corner take the clipping path. The sum is still formed square by square in the literal order.
#include "geometry/SquareRows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "geometry/Angles.h"
#include "geometry/CellGeometry.h"
#include "geometry/TriangleVolume.h"
#include "grid/BlankValues.h"

namespace crustdens {

namespace {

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
  double b, rb;
  double belowLimit, aboveLimit;
  bool lowerTriangles, upperTriangles;
};

// value when keep is true, otherwise +0: a bit mask rather than a branch (nor a product, which
// would turn an infinite value into not a number).
inline double KeepIf(bool keep, double value) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) & (std::uint64_t{0} - keep));
}

// Both triangles of n squares, each as the volume between its surface and the boundary radius rb
// as if all its corners lay above the boundary: with exactly the products and sums of the piece
// formula (PieceTripleProduct, PieceCubeDifference), square by square, so that these loops (which
// the compiler turns into vector instructions) give the same bits as a triangle taken alone, or as
// the clipped piece that grows into it.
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
  const double b = limits.b, rb = limits.rb;
  const double belowLimit = limits.belowLimit, aboveLimit = limits.aboveLimit;
  const bool lowerTriangles = limits.lowerTriangles, upperTriangles = limits.upperTriangles;
  for (int k = 0; k < n; ++k) {
    const double esw = south[k], enw = north[k], ese = south[k + 1], ene = north[k + 1];
    const double swx = sinS * westCos[k], swy = sinS * westSin[k], swz = cosS;
    const double nwx = sinN * westCos[k], nwy = sinN * westSin[k], nwz = cosN;
    const double sex = sinS * eastCos[k], sey = sinS * eastSin[k], sez = cosS;
    const double nex = sinN * eastCos[k], ney = sinN * eastSin[k], nez = cosN;
    // Each triangle's solid angle from the differences of its directions (lower from SW, upper from
    // SE, as a clipped piece is fanned) times the cubic in its corners' heights above b.
    const double solidL = PieceTripleProduct(swx, swy, swz, nwx, nwy, nwz, sex, sey, sez);
    const double solidU = PieceTripleProduct(sex, sey, sez, nwx, nwy, nwz, nex, ney, nez);
    const double hsw = esw - b, hnw = enw - b, hse = ese - b, hne = ene - b;
    const double lowerWhole = solidL * PieceCubeDifference(rb, hsw, hnw, hse) * (1.0 / 6.0);
    const double upperWhole = solidU * PieceCubeDifference(rb, hse, hnw, hne) * (1.0 / 6.0);
    // Above the boundary however the radius rounds, and not blank (nor not a number). Bitwise
    // operators, so that the loop has no branches to keep it from vector instructions.
    const bool aSW = (esw > aboveLimit) & (esw < kSurferBlank),
               aNW = (enw > aboveLimit) & (enw < kSurferBlank);
    const bool aSE = (ese > aboveLimit) & (ese < kSurferBlank),
               aNE = (ene > aboveLimit) & (ene < kSurferBlank);
    const bool below = (esw < belowLimit) & (enw < belowLimit) & (ese < belowLimit) & (ene < belowLimit);
    const bool lower = lowerTriangles & aSW & aNW & aSE, upper = upperTriangles & aNW & aNE & aSE;
    lowerVolume[k] = KeepIf(lower, lowerWhole);
    upperVolume[k] = KeepIf(upper, upperWhole);
    const bool clip = (!below) & ((lowerTriangles & (!lower)) | (upperTriangles & (!upper)));
    needsClipping[k] = KeepIf(clip, 1.0);
  }
}

// The volume of square k's lower (SW, NW, SE) or upper (NW, NE, SE) triangle when not all of its
// corners lie surely above the boundary: nothing with a blank corner, otherwise its part above b,
// as a clipped piece of the same corners would have it (fanned from SW, SE).
double CutTriangleVolume(double radius, double b, const ColumnDirections& columns, const RowDirections& row,
                         int k, float e1, float e2, float e3, bool upper) {
  if (IsBlankNode(e1) || IsBlankNode(e2) || IsBlankNode(e3)) return 0.0;
  const PieceRay west = RayOf(
      {columns.westCos[k], columns.westSin[k], upper ? row.sinN : row.sinS, upper ? row.cosN : row.cosS}, e1);
  const PieceRay north = upper ? RayOf({columns.eastCos[k], columns.eastSin[k], row.sinN, row.cosN}, e2)
                               : RayOf({columns.westCos[k], columns.westSin[k], row.sinN, row.cosN}, e2);
  const PieceRay se = RayOf({columns.eastCos[k], columns.eastSin[k], row.sinS, row.cosS}, e3);
  double volume = 0.0;
  if (upper)
    AddPieceAboveLevel(radius, b, {se, west, north}, volume);
  else
    AddPieceAboveLevel(radius, b, {west, north, se}, volume);
  return volume;
}

// The whole squares 0 .. n - 1 of a chunk (n <= kSquareChunk, columns and nodes from its first) at
// every height of levels: each triangle's solid angle and lowest and highest corner found once
// (the lower triangle from its south-west corner, the upper from its south-east, as a piece is
// fanned), then, height by height, the volumes of the triangles wholly above it in loops the
// compiler turns into vector instructions, summed in eight running sums taken in a fixed order,
// and those the height cuts through AddPieceAboveLevel. The chunk's sum at a height depends on its
// nodes alone, not on the threads or the order of the rows.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void WholeSquaresAtLevels(double radius, const SquareRow& row, const ColumnDirections& columns, int n,
                          const float* __restrict south, const float* __restrict north,
                          const SurfaceLevels& levels, double* __restrict sums) {
  const double* __restrict westCos = columns.westCos;
  const double* __restrict westSin = columns.westSin;
  const double* __restrict eastCos = columns.eastCos;
  const double* __restrict eastSin = columns.eastSin;
  const double sinS = row.directions.sinS, cosS = row.directions.cosS;
  const double sinN = row.directions.sinN, cosN = row.directions.cosN;
  const bool lowerTriangles = row.lowerTriangles, upperTriangles = row.upperTriangles;
  constexpr double kNone = -std::numeric_limits<double>::infinity();  // a triangle that adds nothing
  constexpr int kLanes = 8;
  // Squares n .. kSquareChunk - 1 are padding that adds nothing, so that every loop runs whole.
  double esw[kSquareChunk] = {}, enw[kSquareChunk] = {}, ese[kSquareChunk] = {}, ene[kSquareChunk] = {};
  double solidL[kSquareChunk] = {}, solidU[kSquareChunk] = {};
  double lowL[kSquareChunk], highL[kSquareChunk], lowU[kSquareChunk], highU[kSquareChunk];
  for (int k = 0; k < kSquareChunk; ++k) lowL[k] = highL[k] = lowU[k] = highU[k] = kNone;
  for (int k = 0; k < n; ++k) {
    esw[k] = south[k];
    enw[k] = north[k];
    ese[k] = south[k + 1];
    ene[k] = north[k + 1];
    const double swx = sinS * westCos[k], swy = sinS * westSin[k];
    const double nwx = sinN * westCos[k], nwy = sinN * westSin[k];
    const double sex = sinS * eastCos[k], sey = sinS * eastSin[k];
    const double nex = sinN * eastCos[k], ney = sinN * eastSin[k];
    solidL[k] = PieceTripleProduct(swx, swy, cosS, nwx, nwy, cosN, sex, sey, cosS);
    solidU[k] = PieceTripleProduct(sex, sey, cosS, nwx, nwy, cosN, nex, ney, cosN);
    // Not blank (nor not a number); bitwise operators keep the loop free of branches.
    const bool sw = esw[k] < kSurferBlank, nw = enw[k] < kSurferBlank, se = ese[k] < kSurferBlank,
               ne = ene[k] < kSurferBlank;
    const bool lower = lowerTriangles & sw & nw & se, upper = upperTriangles & nw & ne & se;
    lowL[k] = lower ? std::min(std::min(esw[k], enw[k]), ese[k]) : kNone;
    highL[k] = lower ? std::max(std::max(esw[k], enw[k]), ese[k]) : kNone;
    lowU[k] = upper ? std::min(std::min(ese[k], enw[k]), ene[k]) : kNone;
    highU[k] = upper ? std::max(std::max(ese[k], enw[k]), ene[k]) : kNone;
  }
  // A height under every corner of the chunk's triangles weighs them all whole: the sum of
  // solid * ((R + e1)(R + e2)(R + e3) - (R + b)^3) is then a cubic in b whose coefficients, sums over
  // the triangles of the solid angle times the elementary symmetric functions of the corners'
  // heights, are formed once for all such heights (the deep heights of a crust run: the most).
  // Heights are taken from the chunk's lowest corner, so that no term of the cubic cancels another.
  constexpr double kAbove = std::numeric_limits<double>::infinity();
  double floorLanes[kLanes];
  for (int j = 0; j < kLanes; ++j) floorLanes[j] = kAbove;
  for (int k0 = 0; k0 < kSquareChunk; k0 += kLanes) {
    for (int j = 0; j < kLanes; ++j) {
      const int k = k0 + j;
      floorLanes[j] = std::min(
          floorLanes[j], std::min(lowL[k] != kNone ? lowL[k] : kAbove, lowU[k] != kNone ? lowU[k] : kAbove));
    }
  }
  double lowest = kAbove;
  for (double f : floorLanes) lowest = std::min(lowest, f);
  const double e0 = lowest < kAbove ? lowest : 0.0;
  double m0[kLanes] = {}, m1[kLanes] = {}, m2[kLanes] = {}, m3[kLanes] = {};
  for (int k0 = 0; k0 < kSquareChunk; k0 += kLanes) {
    for (int j = 0; j < kLanes; ++j) {
      const int k = k0 + j;
      const double wL = KeepIf(lowL[k] != kNone, solidL[k]), wU = KeepIf(lowU[k] != kNone, solidU[k]);
      const double sw = esw[k] - e0, nw = enw[k] - e0, se = ese[k] - e0, ne = ene[k] - e0;
      m0[j] += wL + wU;
      m1[j] += KeepIf(wL != 0.0, wL * (sw + nw + se)) + KeepIf(wU != 0.0, wU * (se + nw + ne));
      m2[j] += KeepIf(wL != 0.0, wL * (sw * nw + sw * se + nw * se)) +
               KeepIf(wU != 0.0, wU * (se * nw + se * ne + nw * ne));
      m3[j] += KeepIf(wL != 0.0, wL * (sw * nw * se)) + KeepIf(wU != 0.0, wU * (se * nw * ne));
    }
  }
  const auto total = [](const double(&x)[kLanes]) {
    return ((x[0] + x[1]) + (x[2] + x[3])) + ((x[4] + x[5]) + (x[6] + x[7]));
  };
  const double M0 = total(m0), M1 = total(m1), M2 = total(m2), M3 = total(m3);
  for (int l = 0; l < levels.count; ++l) {
    const double b = levels.b[static_cast<std::size_t>(l)];
    const double r = radius + b;
    if (b <= lowest) {
      // With heights h = e - b = (e - e0) + d, d = e0 - b >= 0: (R + b)^2 sum h + (R + b) sum h h'
      // + h1 h2 h3 over a triangle's corners, every term of it positive.
      const double d = e0 - b;
      const double s1 = M1 + 3.0 * d * M0;
      const double s2 = M2 + 2.0 * d * M1 + 3.0 * d * d * M0;
      const double s3 = M3 + d * M2 + d * d * M1 + d * d * d * M0;
      sums[l] += (r * r * s1 + r * s2 + s3) * (1.0 / 6.0);
      continue;
    }
    double lanes[kLanes] = {}, cut = 0.0;
    for (int k0 = 0; k0 < kSquareChunk; k0 += kLanes) {
      for (int j = 0; j < kLanes; ++j) {
        const int k = k0 + j;
        const double hsw = esw[k] - b, hnw = enw[k] - b, hse = ese[k] - b, hne = ene[k] - b;
        const double lower =
            KeepIf(lowL[k] >= b, solidL[k] * PieceCubeDifference(r, hsw, hnw, hse) * (1.0 / 6.0));
        const double upper =
            KeepIf(lowU[k] >= b, solidU[k] * PieceCubeDifference(r, hse, hnw, hne) * (1.0 / 6.0));
        lanes[j] += lower + upper;
        const bool cutL = (lowL[k] < b) & (highL[k] > b), cutU = (lowU[k] < b) & (highU[k] > b);
        cut = std::max(cut, KeepIf(cutL | cutU, 1.0));
      }
    }
    double sum = total(lanes);
    if (cut != 0.0) {
      // The triangles the height crosses, in order.
      for (int k = 0; k < n; ++k) {
        const bool cutL = (lowL[k] < b) & (highL[k] > b), cutU = (lowU[k] < b) & (highU[k] > b);
        if (!cutL && !cutU) continue;
        const PieceRay sw = RayOf({westCos[k], westSin[k], sinS, cosS}, esw[k]);
        const PieceRay nw = RayOf({westCos[k], westSin[k], sinN, cosN}, enw[k]);
        const PieceRay se = RayOf({eastCos[k], eastSin[k], sinS, cosS}, ese[k]);
        const PieceRay ne = RayOf({eastCos[k], eastSin[k], sinN, cosN}, ene[k]);
        if (cutL) AddPieceAboveLevel(radius, b, {sw, nw, se}, sum);
        if (cutU) AddPieceAboveLevel(radius, b, {se, nw, ne}, sum);
      }
    }
    sums[l] += sum;
  }
}

}  // namespace

SquareSum::SquareSum(double radius, double b, const ColumnDirections& columns)
    : radius_(radius),
      b_(b),
      rb_(radius + b),
      belowLimit_(static_cast<float>(b - kSurelyBelow)),
      aboveLimit_(b + kSurelyBelow),
      columns_(columns) {}

bool SquareSum::Weigh(const SquareRow& row, std::int64_t first, int n, const float* south,
                      const float* north) {
  int allBelow = 1;  // bitwise, so that the loop runs as vectors
  for (int k = 0; k <= n; ++k) allBelow &= (south[k] < belowLimit_) & (north[k] < belowLimit_);
  // A chunk wholly below the boundary adds nothing, whatever the corners' rounding.
  if (allBelow) return false;
  const auto c = static_cast<std::ptrdiff_t>(first);
  const ColumnDirections columns{columns_.westCos + c, columns_.westSin + c, columns_.eastCos + c,
                                 columns_.eastSin + c};
  const ChunkLimits limits{b_, rb_, belowLimit_, aboveLimit_, row.lowerTriangles, row.upperTriangles};
  WholeSquareVolumes(n, south, north, columns, row.directions, limits, lowerVolume_, upperVolume_,
                     needsClipping_);
  for (int k = 0; k < n; ++k) {
    if (needsClipping_[k] != 0.0) Clip(row, columns, k, south, north);
  }
  return true;
}

void SquareSum::Add(const SquareRow& row, std::int64_t first, int n, const float* south, const float* north) {
  if (!Weigh(row, first, n, south, north)) return;
  double sum = sum_;  // in a register across the loop
  for (int k = 0; k < n; ++k) {
    sum += lowerVolume_[k];
    sum += upperVolume_[k];
  }
  sum_ = sum;
}

void SquareSum::AddTwo(SquareSum& a, const SquareRow& rowA, const float* southA, const float* northA,
                       SquareSum& b, const SquareRow& rowB, const float* southB, const float* northB,
                       std::int64_t first, int n) {
  const bool inA = a.Weigh(rowA, first, n, southA, northA);
  const bool inB = b.Weigh(rowB, first, n, southB, northB);
  double sumA = a.sum_, sumB = b.sum_;
  if (inA && inB) {
    for (int k = 0; k < n; ++k) {
      sumA += a.lowerVolume_[k];
      sumB += b.lowerVolume_[k];
      sumA += a.upperVolume_[k];
      sumB += b.upperVolume_[k];
    }
  } else if (inA || inB) {
    SquareSum& one = inA ? a : b;
    double& sum = inA ? sumA : sumB;
    for (int k = 0; k < n; ++k) {
      sum += one.lowerVolume_[k];
      sum += one.upperVolume_[k];
    }
  }
  a.sum_ = sumA;
  b.sum_ = sumB;
}

// The triangles of square k that are not whole, through the clipping path.
void SquareSum::Clip(const SquareRow& row, const ColumnDirections& columns, int k, const float* south,
                     const float* north) {
  const float sw = south[k], nw = north[k], se = south[k + 1], ne = north[k + 1];
  const bool aSW = Above(sw, aboveLimit_), aNW = Above(nw, aboveLimit_);
  const bool aSE = Above(se, aboveLimit_), aNE = Above(ne, aboveLimit_);
  if (row.lowerTriangles && !(aSW && aNW && aSE))
    lowerVolume_[k] = CutTriangleVolume(radius_, b_, columns, row.directions, k, sw, nw, se, false);
  if (row.upperTriangles && !(aNW && aNE && aSE))
    upperVolume_[k] = CutTriangleVolume(radius_, b_, columns, row.directions, k, nw, ne, se, true);
}

SquareRows::SquareRows(double radius, const GridLattice& lattice, CellGrid cells)
    : radius_(radius), windows_(lattice, cells), angles_(windows_.Lattice(), windows_.WindowColumns()) {}

SquareRows::WholeSquares SquareRows::WholeColumns(const CellWindow& cell, std::int64_t iy, std::int64_t from,
                                                  std::int64_t to) {
  const NodeWindow& w = cell.squares;
  // The columns of whole squares: every other square of the window is clipped at the cell's edges.
  const std::int64_t wholeFirst = std::clamp(cell.whole.ix0, w.ix0, w.ix1);
  const std::int64_t wholeEnd = std::clamp(cell.whole.ix1, wholeFirst, w.ix1);
  const bool wholeRow = iy >= cell.whole.iy0 && iy < cell.whole.iy1;
  const std::int64_t first = wholeRow ? std::clamp(wholeFirst, from, to) : to;
  return {first, wholeRow ? std::clamp(wholeEnd, first, to) : to};
}

SquareRow SquareRows::RowOf(std::int64_t iy) const {
  const GridLattice& lattice = windows_.Lattice();
  const double yA = NodePosition(lattice.ymin, lattice.dy, iy);
  const double yB = yA + lattice.dy;
  return {{angles_.SouthSin()[iy], angles_.SouthCos()[iy], angles_.NorthSin()[iy], angles_.NorthCos()[iy]},
          yA<90.0, yB> - 90.0};
}

void SquareRows::AddSquares(SquareSum& sum, const CellWindow& cell, const SquareClipper* clipper,
                            std::int64_t iy, std::int64_t from, std::int64_t to, const float* south,
                            const float* north) const {
  const auto [first, end] = WholeColumns(cell, iy, from, to);
  const auto clipped = [&](std::int64_t ix) {
    const std::int64_t k = ix - from;
    sum.AddClipped(*clipper, ix, iy, {south[k], north[k], south[k + 1], north[k + 1]});
  };
  if (first == to && clipper) {
    // A row the cell's south or north edge cuts: the squares between its corners at once.
    const std::int64_t runFrom = std::clamp(cell.whole.ix0, from, to);
    const std::int64_t runTo = std::clamp(cell.whole.ix1, runFrom, to);
    for (std::int64_t ix = from; ix < runFrom; ++ix) clipped(ix);
    if (runFrom < runTo)
      sum.AddClippedRun(*clipper, runFrom, runTo - runFrom, iy, south + (runFrom - from),
                        north + (runFrom - from));
    for (std::int64_t ix = runTo; ix < to; ++ix) clipped(ix);
    return;
  }
  for (std::int64_t ix = from; ix < first; ++ix) clipped(ix);
  if (first < end) {
    const SquareRow row = RowOf(iy);
    for (std::int64_t chunk = first; chunk < end; chunk += kSquareChunk) {
      const int n = static_cast<int>(std::min<std::int64_t>(kSquareChunk, end - chunk));
      sum.Add(row, chunk, n, south + (chunk - from), north + (chunk - from));
    }
  }
  for (std::int64_t ix = end; ix < to; ++ix) clipped(ix);
}

void SquareRows::AddSquaresOfTwoRows(SquareSum& a, SquareSum& b, const CellWindow& cell,
                                     const SquareClipper* clipper, std::int64_t iy, std::int64_t from,
                                     std::int64_t to, const float* south, const float* middle,
                                     const float* north) const {
  const auto [first, end] = WholeColumns(cell, iy, from, to);
  const WholeSquares next = WholeColumns(cell, iy + 1, from, to);
  if (first == end || next.first != first || next.end != end) {
    // Not two rows of whole squares between cut ones: row by row.
    AddSquares(a, cell, clipper, iy, from, to, south, middle);
    AddSquares(b, cell, clipper, iy + 1, from, to, middle, north);
    return;
  }
  const auto clipped = [&](std::int64_t ix) {
    const std::int64_t k = ix - from;
    a.AddClipped(*clipper, ix, iy, {south[k], middle[k], south[k + 1], middle[k + 1]});
    b.AddClipped(*clipper, ix, iy + 1, {middle[k], north[k], middle[k + 1], north[k + 1]});
  };
  for (std::int64_t ix = from; ix < first; ++ix) clipped(ix);
  const SquareRow rowA = RowOf(iy), rowB = RowOf(iy + 1);
  for (std::int64_t chunk = first; chunk < end; chunk += kSquareChunk) {
    const int n = static_cast<int>(std::min<std::int64_t>(kSquareChunk, end - chunk));
    const std::int64_t k = chunk - from;
    SquareSum::AddTwo(a, rowA, south + k, middle + k, b, rowB, middle + k, north + k, chunk, n);
  }
  for (std::int64_t ix = end; ix < to; ++ix) clipped(ix);
}

void SquareRows::AddSquaresAtLevels(const SurfaceLevels& levels, double* sums, const CellWindow& cell,
                                    const SquareClipper* clipper, std::int64_t iy, std::int64_t from,
                                    std::int64_t to, const float* south, const float* north) const {
  const auto [first, end] = WholeColumns(cell, iy, from, to);
  const auto below = static_cast<float>(levels.Lowest() - kSurelyBelow);
  const auto clipped = [&](std::int64_t ix) {
    const std::int64_t k = ix - from;
    const SquareClipper::SquareNodes nodes{south[k], north[k], south[k + 1], north[k + 1]};
    if (nodes.sw < below && nodes.nw < below && nodes.se < below && nodes.ne < below) return;
    clipper->AddVolumes(ix, iy, nodes, levels, sums);
  };
  for (std::int64_t ix = from; ix < first; ++ix) clipped(ix);
  if (first < end) {
    const SquareRow row = RowOf(iy);
    for (std::int64_t chunk = first; chunk < end; chunk += kSquareChunk) {
      const int n = static_cast<int>(std::min<std::int64_t>(kSquareChunk, end - chunk));
      const float* s = south + (chunk - from);
      const float* q = north + (chunk - from);
      int allBelow = 1;
      for (int k = 0; k <= n; ++k) allBelow &= (s[k] < below) & (q[k] < below);
      if (allBelow) continue;  // adds nothing at any height
      const auto c = static_cast<std::ptrdiff_t>(chunk);
      const ColumnDirections columns{angles_.WestCos() + c, angles_.WestSin() + c, angles_.EastCos() + c,
                                     angles_.EastSin() + c};
      WholeSquaresAtLevels(radius_, row, columns, n, s, q, levels, sums);
    }
  }
  for (std::int64_t ix = end; ix < to; ++ix) clipped(ix);
}

bool SquareRows::SquareHasLand(const CellWindow& cell, const SquareClipper* clipper, std::int64_t ix,
                               std::int64_t iy, const SquareClipper::SquareNodes& n) {
  const NodeWindow& whole = cell.whole;
  if (ix < whole.ix0 || ix >= whole.ix1 || iy < whole.iy0 || iy >= whole.iy1)
    return clipper->HasLand(ix, iy, n);
  const bool lower = !IsBlankNode(n.sw) && !IsBlankNode(n.nw) && !IsBlankNode(n.se);
  const bool upper = !IsBlankNode(n.nw) && !IsBlankNode(n.ne) && !IsBlankNode(n.se);
  return (lower && (n.sw > 0.0f || n.nw > 0.0f || n.se > 0.0f)) ||
         (upper && (n.nw > 0.0f || n.ne > 0.0f || n.se > 0.0f));
}

namespace {
// The least float that IsBlankNode takes for blank: a float compared with it as IsBlankNode compares
// it as a double.
const float kBlankFloat = [] {
  float f = static_cast<float>(kSurferBlank);
  while (static_cast<double>(f) < kSurferBlank) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  while (static_cast<double>(std::nextafter(f, 0.0f)) >= kSurferBlank) f = std::nextafter(f, 0.0f);
  return f;
}();
}  // namespace

SquareRows::NodeScan SquareRows::ScanNodes(const float* south, const float* north, std::int64_t count,
                                           double b) {
  // As SquareSum takes a chunk and SquareClipper a square to lie below b: every node below the
  // limit, which a blank node or not a number never is.
  const auto belowLimit = static_cast<float>(b - kSurelyBelow);
  // Bitwise operators (not blank as IsBlankNode has it), so that the loop runs as vectors.
  int above = 0, below = 1;
  for (std::int64_t k = 0; k < count; ++k) {
    const float s = south[k], n = north[k];
    above |= ((s > 0.0f) & (s < kBlankFloat)) | ((n > 0.0f) & (n < kBlankFloat));
    below &= (s < belowLimit) & (n < belowLimit);
  }
  return {above != 0, below == 0};
}

bool SquareRows::SquaresHaveLand(const CellWindow& cell, const SquareClipper* clipper, std::int64_t iy,
                                 std::int64_t from, std::int64_t to, const float* south, const float* north) {
  for (std::int64_t ix = from; ix < to; ++ix) {
    const std::int64_t k = ix - from;
    if (SquareHasLand(cell, clipper, ix, iy, {south[k], north[k], south[k + 1], north[k + 1]})) return true;
  }
  return false;
}

}  // namespace crustdens
