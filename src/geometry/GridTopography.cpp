// The land test and the topography volume over a grid held in memory.
//
// Every triangle is computed with exactly the arithmetic of a corner-by-corner conversion (the
// same sines and cosines, products and sums in the same order), so results do not depend on the
// shortcuts taken here: the sines and cosines of every node row and column are computed once per
// grid, squares that lie wholly below the boundary are passed over without arithmetic, and the
// nodes are read straight from the grid's columns.
#include "geometry/GridTopography.h"

#include <algorithm>
#include <cmath>

namespace crustdens {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kOneOver180 = 1.0 / 180.0;
constexpr double kOneOver3600 = 1.0 / 3600.0;
// A cell edge within this fraction of a node spacing of a node lies on that node.
constexpr double kOnNodeTolerance = 1e-9;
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

// floor(q), except that a q within the tolerance of a whole number is that number.
std::int64_t NodeIndex(double q) {
  const double nearest = std::round(q);
  const double index = std::fabs(q - nearest) <= kOnNodeTolerance ? nearest : std::floor(q);
  return static_cast<std::int64_t>(std::clamp(index, -1e15, 1e15));
}

// Position of node index i through arc-seconds, as the grid's origin and spacing give it.
double NodePosition(double origin, double spacing, std::int64_t i) {
  return ((3600.0 * spacing) * static_cast<double>(i) + 3600.0 * origin) * kOneOver3600;
}

// A square's corner converted once for both triangles that share it: the surface point (with its
// elevation) and the boundary point on the same ray.
struct Corner {
  CellPoint s, b;
  bool blank;
  bool farAbove;  // above the boundary however the radius rounds
};

Corner Convert(double sinT, double cosT, double cosP, double sinP, float elevation, double radius, double b) {
  const double x = sinT * cosP;
  const double y = sinT * sinP;
  const double z = cosT;
  const double e = elevation;
  const double r1 = radius + e;
  const double r2 = radius + b;
  return {{r1 * x, r1 * y, r1 * z, e},
          {r2 * x, r2 * y, r2 * z, 0.0},
          IsBlankNode(elevation),
          e > b + kSurelyBelow};
}

// Volume of one grid triangle between its surface and the boundary radius R + b.
double TriangleVolume(double radius, double b, const Corner& c1, const Corner& c2, const Corner& c3) {
  if (c1.blank || c2.blank || c3.blank) return 0.0;
  // Corners far above the boundary need no clipping test.
  if (c1.farAbove && c2.farAbove && c3.farAbove) return FrustumVolume(c1.s, c2.s, c3.s, c1.b, c2.b, c3.b);
  const CellPoint s[3] = {c1.s, c2.s, c3.s};
  const CellPoint bp[3] = {c1.b, c2.b, c3.b};
  return ClippedTriangleVolume(radius + b, b, s, bp);
}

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

double ClippedTriangleVolume(double rb, double b, const CellPoint (&s)[3], const CellPoint (&bp)[3]) {
  const CellPoint &s1 = s[0], &s2 = s[1], &s3 = s[2];
  const CellPoint &b1 = bp[0], &b2 = bp[1], &b3 = bp[2];
  if (VectorLength(s1) >= rb && VectorLength(s2) >= rb && VectorLength(s3) >= rb) {
    return FrustumVolume(s1, s2, s3, b1, b2, b3);
  }
  if (VectorLength(s1) <= rb && VectorLength(s2) <= rb && VectorLength(s3) <= rb) return 0.0;

  CellPoint x12, x23, x13;
  const bool f12 = EdgeCrossing(s1, s2, b1, b2, x12);
  const bool f23 = EdgeCrossing(s2, s3, b2, b3, x23);
  const bool f13 = EdgeCrossing(s1, s3, b1, b3, x13);
  const double e1 = s1.elevation, e2 = s2.elevation, e3 = s3.elevation;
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

GridTopography::GridTopography(double radius, const TGridImport& grid) : radius_(radius), grid_(grid) {
  // Directions of the west and east corners of every square column, and of the south and north
  // corners of every square row; the east and north ones are the node position plus the spacing.
  auto fill = [](std::uint32_t count, double origin, double spacing, bool latitude,
                 std::vector<double>& first, std::vector<double>& second) {
    first.resize(2 * static_cast<std::size_t>(count));
    second.resize(2 * static_cast<std::size_t>(count));
    for (std::uint32_t i = 0; i < count; ++i) {
      const double lowerPosition = NodePosition(origin, spacing, i);
      const double positions[2] = {lowerPosition, lowerPosition + spacing};
      for (int side = 0; side < 2; ++side) {
        const double angle = latitude ? (90.0 - positions[side]) * kPi * kOneOver180
                                      : (positions[side] + 180.0) * kPi * kOneOver180;
        first[2 * i + side] = latitude ? std::sin(angle) : std::cos(angle);
        second[2 * i + side] = latitude ? std::cos(angle) : std::sin(angle);
      }
    }
  };
  fill(grid.nx, grid.xmin, grid.dx, false, cosAzimuth_, sinAzimuth_);
  fill(grid.ny, grid.ymin, grid.dy, true, sinColatitude_, cosColatitude_);
}

NodeWindow GridTopography::CellNodeWindow(double lon, double lat) const {
  const TGridImport& g = grid_;
  NodeWindow w;
  if (!g.inMemory || g.nx < 2 || g.ny < 2) return w;
  const std::int64_t lastX = g.nx - 1, lastY = g.ny - 1;
  w.ix0 = std::max<std::int64_t>(NodeIndex((lon - 0.5 - g.xmin) / g.dx), 0);
  w.ix1 = std::min<std::int64_t>(NodeIndex((lon + 0.5 - g.xmin) / g.dx), lastX);
  w.iy0 = std::max<std::int64_t>(NodeIndex((lat - 0.5 - g.ymin) / g.dy), 0);
  w.iy1 = std::min<std::int64_t>(NodeIndex((lat + 0.5 - g.ymin) / g.dy), lastY);
  if (w.Empty()) w = NodeWindow{};
  return w;
}

bool GridTopography::CellHasLand(double lon, double lat) const {
  const NodeWindow w = CellNodeWindow(lon, lat);
  for (std::int64_t ix = w.ix0; ix < w.ix1; ++ix) {
    const float* column = grid_.data[static_cast<std::size_t>(ix)];
    for (std::int64_t iy = w.iy0; iy < w.iy1; ++iy) {
      const float v = column[iy];
      if (v > 0.0f && !IsBlankNode(v)) return true;
    }
  }
  return false;
}

double GridTopography::TopographyVolume(double lon, double lat, double b) const {
  const NodeWindow w = CellNodeWindow(lon, lat);
  const float belowLimit = static_cast<float>(b - kSurelyBelow);
  double sum = 0.0;
  for (std::int64_t iy = w.iy0; iy < w.iy1; ++iy) {
    const double yA = NodePosition(grid_.ymin, grid_.dy, iy);
    const double yB = yA + grid_.dy;
    const std::size_t south = 2 * static_cast<std::size_t>(iy), north = south + 1;
    const double sinTS = sinColatitude_[south], cosTS = cosColatitude_[south];
    const double sinTN = sinColatitude_[north], cosTN = cosColatitude_[north];
    for (std::int64_t ix = w.ix0; ix < w.ix1; ++ix) {
      const float* west = grid_.data[static_cast<std::size_t>(ix)];
      const float* east = grid_.data[static_cast<std::size_t>(ix) + 1];
      const float sw = west[iy], nw = west[iy + 1], se = east[iy], ne = east[iy + 1];
      // A square wholly below the boundary adds nothing, whatever the corners' rounding.
      if (sw < belowLimit && nw < belowLimit && se < belowLimit && ne < belowLimit) continue;
      const std::size_t wi = 2 * static_cast<std::size_t>(ix), ei = wi + 1;
      const double cosW = cosAzimuth_[wi], sinW = sinAzimuth_[wi];
      const double cosE = cosAzimuth_[ei], sinE = sinAzimuth_[ei];
      const Corner cSW = Convert(sinTS, cosTS, cosW, sinW, sw, radius_, b);
      const Corner cNW = Convert(sinTN, cosTN, cosW, sinW, nw, radius_, b);
      const Corner cSE = Convert(sinTS, cosTS, cosE, sinE, se, radius_, b);
      const Corner cNE = Convert(sinTN, cosTN, cosE, sinE, ne, radius_, b);
      if (yA < 90.0) sum += TriangleVolume(radius_, b, cSW, cNW, cSE);
      if (yB > -90.0) sum += TriangleVolume(radius_, b, cNW, cNE, cSE);
    }
  }
  return sum;
}

}  // namespace crustdens
