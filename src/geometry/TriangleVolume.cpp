// The volume of one grid triangle between its surface and a boundary height, clipped where the
// boundary cuts it.
#include "geometry/TriangleVolume.h"

#include <cmath>

#include "geometry/SquareClipping.h"

namespace crustdens {

namespace {

// Edges whose surface line and boundary chord make a smaller squared sine count as parallel:
// well above the rounding of the products, far below any real crossing.
constexpr double kParallelTolerance = 1e-13;

double Dot(const CellPoint& a, const CellPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

CellPoint Minus(const CellPoint& a, const CellPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0}; }

bool AllBelow(const CellPoint& v, double limit) {
  return std::fabs(v.x) < limit && std::fabs(v.y) < limit && std::fabs(v.z) < limit;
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
  const double radius = rb - b;
  PieceRay rays[3];
  for (int k = 0; k < 3; ++k) rays[k] = {bp[k].x / rb, bp[k].y / rb, bp[k].z / rb, s[k].elevation};
  double volume = 0.0;
  AddPieceAboveLevel(radius, b, rays, volume);
  return volume;
}

}  // namespace crustdens
