// The volume of a flat-faced solid between two triangles on the same three rays from the sphere's
// centre, formed so that its rounding error is relative to the volume itself.
//
// Method. A solid whose corners lie on rays d1, d2, d3 from the centre O, its surface corners at
// (R + e_k) d_k and its boundary corners at (R + b) d_k, is the difference of two tetrahedra from O:
//   V = |det(d1, d2, d3)| ((R + e1)(R + e2)(R + e3) - (R + b)^3) / 6.
// Taken literally, both the determinant (six triple products of size 1 summing to the triangle's
// solid angle, some 1e-9 for an arc-second square) and the difference (two quantities of size r^3
// differing by some h / r of themselves) cancel. Here neither does:
//  - the solid angle is det(d1, d2 - d1, d3 - d1): the differences of directions that lie close
//    together are exact or nearly (Sterbenz), and the triple product of them is a sum of terms of
//    its own size (the cross product of two short sides is nearly parallel to d1);
//  - the cube difference is a polynomial in the heights h_k = e_k - b above the boundary,
//    r^2 (h1 + h2 + h3) + r (h1 h2 + h1 h3 + h2 h3) + h1 h2 h3 with r = R + b, every term of one sign
//    when the corners lie on one side of b.
// The rays need not be unit vectors: the formula holds for any d_k whose surface and boundary
// points are (R + e_k) d_k and (R + b) d_k (a crossing on a boundary chord, at height b).
//
// Accuracy. For directions given as doubles, a piece's volume is exact but for some 10 eps / sin A
// of itself (eps = 1.1e-16, A the piece's angle at d1: a few ulp for a grid triangle), whatever
// the height above b (a millimetre or ten kilometres) and whatever the piece's size. The directions
// themselves round by an ulp each: that moves a lone piece by up to an ulp over its angular width
// (1e-11 for an arc-second), but neighbouring pieces share their corners' directions, so a
// tessellated surface moves as a whole by rounding of its corners only (some 1e-15 of a cell).
#pragma once

#include <cmath>

namespace crustdens {

// |det(a, b, c)| formed as det(a, b - a, c - a), so that the small solid angle of a piece keeps its
// digits.
inline double PieceTripleProduct(double ax, double ay, double az, double bx, double by, double bz, double cx,
                                 double cy, double cz) {
  const double ux = bx - ax, uy = by - ay, uz = bz - az;
  const double vx = cx - ax, vy = cy - ay, vz = cz - az;
  return std::fabs((uy * vz - uz * vy) * ax + (uz * vx - ux * vz) * ay + (ux * vy - uy * vx) * az);
}
// (R + e1)(R + e2)(R + e3) - (R + b)^3 from r = R + b and the heights h_k = e_k - b above b, formed
// so that it keeps its digits (every term of one sign for heights of one sign).
inline double PieceCubeDifference(double r, double h1, double h2, double h3) {
  return r * r * (h1 + h2 + h3) + r * (h1 * h2 + h1 * h3 + h2 * h3) + h1 * h2 * h3;
}

}  // namespace crustdens
