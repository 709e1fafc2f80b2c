// The cell layer volume. The operation order is kept as written so that results are
// reproducible to the last bit: the angle conversions multiply by pi and then by 1/180, and
// the determinant sums its six triple products left to right.
#include "geometry/CellGeometry.h"

#include <cmath>

#include "geometry/Angles.h"

namespace crustdens {

void CellGeometry::GeoToCartesian(double h1, double h2, CellPoint& point, CellPoint& out) const {
  const double t = ColatitudeRadians(point.y);
  const double p = AzimuthRadians(point.x);
  const double a = std::sin(t) * std::cos(p);
  const double b = std::sin(t) * std::sin(p);
  const double c = std::cos(t);
  const double r1 = radius_ + h1;
  const double r2 = radius_ + h2;
  point.x = r1 * a;
  point.y = r1 * b;
  point.z = r1 * c;
  out.x = r2 * a;
  out.y = r2 * b;
  out.z = r2 * c;
}

double CellGeometry::CellLayerVolume(double lon, double lat, double top, double thickness) const {
  const CellEdges edges = cells_.Edges(lon, lat);
  const double west = edges.west, east = edges.east, south = edges.south, north = edges.north;
  const double bottom = top - thickness;

  // Signed difference of the top and bottom tetrahedra of one triangle of corners.
  auto triangle = [&](double lon1, double lat1, double lon2, double lat2, double lon3, double lat3) {
    CellPoint t1{lon1, lat1}, t2{lon2, lat2}, t3{lon3, lat3};
    CellPoint b1, b2, b3;
    GeoToCartesian(top, bottom, t1, b1);
    GeoToCartesian(top, bottom, t2, b2);
    GeoToCartesian(top, bottom, t3, b3);
    return TetraVolume(t1, t2, t3) - TetraVolume(b1, b2, b3);
  };

  double sum = 0.0;
  if (south < 90.0) sum = triangle(west, south, west, north, east, south);
  if (north > -90.0) sum = sum + triangle(west, north, east, north, east, south);
  return std::fabs(sum);
}

}  // namespace crustdens
