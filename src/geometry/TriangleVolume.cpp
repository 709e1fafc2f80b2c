// The volume of one grid triangle between its surface and a boundary height, clipped where the
// boundary cuts it.
#include "geometry/TriangleVolume.h"

#include <cmath>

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

}  // namespace crustdens
