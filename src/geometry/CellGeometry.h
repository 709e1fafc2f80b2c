// Volumes of one layer of a 1 x 1 degree cell on a sphere: corners converted to Cartesian
// points, tetrahedra with their apex at the centre, and the flat-faced layer solid.
#pragma once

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

// Volume of the tetrahedron formed by the sphere's centre and P, Q, S.
double TetraVolume(const CellPoint& p, const CellPoint& q, const CellPoint& s);
// |TetraVolume(B1, B2, B3) - TetraVolume(A1, A2, A3)|.
double FrustumVolume(CellPoint a1, CellPoint a2, CellPoint a3, CellPoint b1, CellPoint b2, CellPoint b3);

class CellGeometry {
 public:
  explicit CellGeometry(double radius) : radius_(radius) {}

  double Radius() const { return radius_; }

  // Reads longitude and latitude from point.x, point.y; writes the corner at radius R + h1 into
  // point and at R + h2 into out. Neither elevation is touched.
  void GeoToCartesian(double h1, double h2, CellPoint& point, CellPoint& out) const;

  // Volume of the layer between heights top and top - thickness over the cell centred at
  // (lon, lat); never negative.
  double CellLayerVolume(double lon, double lat, double top, double thickness) const;

 private:
  double radius_;
};

}  // namespace crustdens
