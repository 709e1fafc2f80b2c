// The cell layer volume. The angle conversions multiply by pi and then by 1/180, as every
// conversion of corners does, so the directions are the grid squares' to the bit.
#include "geometry/CellGeometry.h"

#include <cmath>

#include "geometry/Angles.h"
#include "geometry/PieceFormula.h"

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

  // (R + top)^3 - (R + bottom)^3 as the thickness times a sum of positive terms: no cancellation.
  const double rt = radius_ + top, rb = radius_ + bottom;
  const double cubeDifference = thickness * (rt * rt + rt * rb + rb * rb);

  // Signed volume of one triangle of corners: its solid angle, from the differences of the unit
  // directions, times the cube difference over 6.
  auto triangle = [&](double lon1, double lat1, double lon2, double lat2, double lon3, double lat3) {
    const auto direction = [](double lon, double lat) {
      const double t = ColatitudeRadians(lat), p = AzimuthRadians(lon);
      return CellPoint{std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
    };
    const CellPoint a = direction(lon1, lat1), b = direction(lon2, lat2), c = direction(lon3, lat3);
    return PieceTripleProduct(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z) * cubeDifference * kOneSixth;
  };

  double sum = 0.0;
  if (south < 90.0) sum = triangle(west, south, west, north, east, south);
  if (north > -90.0) sum = sum + triangle(west, north, east, north, east, south);
  return std::fabs(sum);
}

}  // namespace crustdens
