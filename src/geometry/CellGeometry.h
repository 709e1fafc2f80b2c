// Volumes of one layer of a cell on a sphere: corners converted to Cartesian points, tetrahedra
// with their apex at the centre (the literal building blocks, kept for the tests' oracles), and
// the flat-faced layer solid.
#pragma once

#include <cmath>

#include "geometry/CellGrid.h"

namespace crustdens {

// The radius that every run uses, in metres.
inline constexpr double kEarthRadius = 6371001.0;

// A corner: first longitude and latitude in x and y, then Cartesian coordinates in metres.
// elevation carries a grid node's height through the topography volume.
struct CellPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double elevation = 0.0;
};

// Six times the signed volume of the tetrahedron formed by the centre and P, Q, S: the six triple
// products formed left to right and summed in this order, so that every caller (the grid's
// vectorised loops too) rounds alike.
inline double SignedDeterminant(double px, double py, double pz, double qx, double qy, double qz, double sx,
                                double sy, double sz) {
  return px * qy * sz + qx * sy * pz + sx * py * qz - pz * qy * sx - qz * sy * px - sz * py * qx;
}

// The double nearest 1/6.
inline constexpr double kOneSixth = 0.16666666666666666;

// Volume of the tetrahedron formed by the sphere's centre and P, Q, S.
inline double TetraVolume(const CellPoint& p, const CellPoint& q, const CellPoint& s) {
  return std::fabs(SignedDeterminant(p.x, p.y, p.z, q.x, q.y, q.z, s.x, s.y, s.z)) * kOneSixth;
}
// |TetraVolume(B1, B2, B3) - TetraVolume(A1, A2, A3)|.
inline double FrustumVolume(const CellPoint& a1, const CellPoint& a2, const CellPoint& a3,
                            const CellPoint& b1, const CellPoint& b2, const CellPoint& b3) {
  return std::fabs(TetraVolume(b1, b2, b3) - TetraVolume(a1, a2, a3));
}

class CellGeometry {
 public:
  explicit CellGeometry(double radius, CellGrid cells = {}) : radius_(radius), cells_(cells) {}

  double Radius() const { return radius_; }
  const CellGrid& Cells() const { return cells_; }

  // Reads longitude and latitude from point.x, point.y; writes the corner at radius R + h1 into
  // point and at R + h2 into out. Neither elevation is touched.
  void GeoToCartesian(double h1, double h2, CellPoint& point, CellPoint& out) const;

  // Volume of the layer between heights top and top - thickness over the cell centred at
  // (lon, lat), flat-faced between the cell's four corners; never negative.
  //
  // Method: each of the two triangles (SW, NW, SE) and (NW, NE, SE) is |det(u1, u2, u3)| times
  // ((R + top)^3 - (R + bottom)^3) / 6, the determinant of the unit directions formed from their
  // differences and the cube difference as thickness ((R + top)^2 + (R + top)(R + bottom) +
  // (R + bottom)^2): the same solid as the difference of two tetrahedra from the centre, without
  // its cancellation. Accuracy: within some 10 eps (eps = 1.1e-16) of the closed form in long
  // double for any thickness (measured: below 1e-13 for 1 mm to 40 km, at any depth); formed as
  // the difference of two tetrahedra, a 1 m layer lost some 1e-7 of itself.
  double CellLayerVolume(double lon, double lat, double top, double thickness) const;

 private:
  double radius_;
  CellGrid cells_;
};

}  // namespace crustdens
