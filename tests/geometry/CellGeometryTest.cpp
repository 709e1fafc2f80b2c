// Cell layer volumes: the quoted figures, an independent closed form and the sign rules.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/CellGeometry.h"

namespace crustdens {
namespace {

const CellGeometry kEarth(kEarthRadius);

// Unit direction of a corner, computed independently of GeoToCartesian.
struct Vec {
  double x, y, z;
};
Vec Direction(double lon, double lat) {
  const double colat = (90.0 - lat) * std::numbers::pi / 180.0;
  const double azimuth = (lon + 180.0) * std::numbers::pi / 180.0;
  return {std::sin(colat) * std::cos(azimuth), std::sin(colat) * std::sin(azimuth), std::cos(colat)};
}
double TripleProduct(Vec a, Vec b, Vec c) {
  return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
}

// Every triangle of a layer is a pyramid frustum on three rays, so the layer volume is
// (r_top^3 - r_bottom^3) / 6 times the summed unit triple products of its two triangles.
double ClosedFormLayer(double lon, double lat, double top, double bottom) {
  const double w = lon - 0.5, e = lon + 0.5, s = lat - 0.5, n = lat + 0.5;
  const double unit = std::fabs(TripleProduct(Direction(w, s), Direction(w, n), Direction(e, s))) +
                      std::fabs(TripleProduct(Direction(w, n), Direction(e, n), Direction(e, s)));
  const double rt = kEarthRadius + top, rb = kEarthRadius + bottom;
  return std::fabs(rt * rt * rt - rb * rb * rb) / 6.0 * unit;
}

// Rounds to five significant digits, as the figures are quoted.
double FiveDigits(double v) {
  const double scale = std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 4);
  return std::round(v / scale) * scale;
}

TEST(CellLayerVolume, QuotedFigures) {
  struct Case {
    double lon, lat, top, thickness, expected;
  } cases[] = {
      {0.5, 0.5, 0.0, 1000.0, 1.2360e13},       // equatorial cell, 1000 m below the surface
      {0.5, 0.5, -1000.0, -1000.0, 1.2360e13},  // the same layer given from its bottom
      {0.5, 0.5, 0.0, -1000.0, 1.2364e13},      // 1000 m above the surface
      {17.5, 89.5, 0.0, 1000.0, 1.0787e11},     // polar cells
      {-120.5, -89.5, 0.0, 1000.0, 1.0787e11},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(FiveDigits(kEarth.CellLayerVolume(c.lon, c.lat, c.top, c.thickness)), c.expected)
        << c.lon << " " << c.lat << " " << c.top << " " << c.thickness;
  }
}

TEST(CellLayerVolume, MatchesClosedFormOfFlatFacedSolids) {
  for (double lat : {-89.5, -45.5, 0.5, 30.5, 89.5}) {
    for (double lon : {-179.5, 0.5, 100.5}) {
      for (auto [top, thickness] : {std::pair{0.0, 1000.0}, {5000.0, 35000.0}, {-200.0, -3000.0}}) {
        const double expected = ClosedFormLayer(lon, lat, top, top - thickness);
        EXPECT_NEAR(kEarth.CellLayerVolume(lon, lat, top, thickness), expected, expected * 1e-9)
            << lon << " " << lat << " " << top;
      }
    }
  }
}

TEST(CellLayerVolume, SlightlySmallerThanTheSphericalShell) {
  const double r1 = kEarthRadius - 1000.0, r2 = kEarthRadius;
  const double d = std::numbers::pi / 180.0;
  const double shell = (r2 * r2 * r2 - r1 * r1 * r1) / 3.0 * (std::sin(1.0 * d) - std::sin(0.0)) * d;
  const double layer = kEarth.CellLayerVolume(0.5, 0.5, 0.0, 1000.0);
  EXPECT_DOUBLE_EQ(FiveDigits(shell), 1.2362e13);
  EXPECT_NEAR(layer / shell, 1.0 - 1.3e-4, 0.2e-4);
}

TEST(CellLayerVolume, ZeroThicknessAndLongitudeIndependence) {
  EXPECT_EQ(kEarth.CellLayerVolume(10.5, 40.5, -300.0, 0.0), 0.0);
  const double reference = kEarth.CellLayerVolume(0.5, 40.5, 0.0, 2000.0);
  for (double lon : {-179.5, -90.5, 45.5, 179.5}) {
    EXPECT_NEAR(kEarth.CellLayerVolume(lon, 40.5, 0.0, 2000.0), reference, reference * 1e-9);
  }
}

TEST(CellLayerVolume, BeyondThePoleOneTriangleIsSkipped) {
  // A centre at 90.5 has its south edge at 90: the lower triangle is skipped and the upper one,
  // beyond the pole, mirrors the lower triangle of the cell at 89.5 on the other side.
  const double polar = kEarth.CellLayerVolume(0.5, 89.5, 0.0, 1000.0);
  EXPECT_NEAR(kEarth.CellLayerVolume(0.5, 90.5, 0.0, 1000.0), polar, polar * 1e-9);
  EXPECT_NEAR(kEarth.CellLayerVolume(0.5, -90.5, 0.0, 1000.0), polar, polar * 1e-9);
}

TEST(GeoToCartesian, BothRadiiOnOneRay) {
  CellPoint point{12.0, 34.0, 0.0, 77.0};
  CellPoint out{0.0, 0.0, 0.0, 88.0};
  kEarth.GeoToCartesian(100.0, 100.0, point, out);
  EXPECT_EQ(point.x, out.x);
  EXPECT_EQ(point.y, out.y);
  EXPECT_EQ(point.z, out.z);
  EXPECT_EQ(point.elevation, 77.0);
  EXPECT_EQ(out.elevation, 88.0);
  EXPECT_NEAR(std::hypot(point.x, point.y, point.z), kEarthRadius + 100.0, 1e-6);

  CellPoint pole{45.0, 90.0};
  CellPoint below;
  kEarth.GeoToCartesian(0.0, -1000.0, pole, below);
  EXPECT_EQ(pole.x, 0.0);
  EXPECT_EQ(pole.y, 0.0);
  EXPECT_EQ(pole.z, kEarthRadius);
  EXPECT_EQ(below.z, kEarthRadius - 1000.0);
}

TEST(FrustumVolume, IsTheAbsoluteDifferenceOfTwoTetrahedra) {
  CellPoint a1{1, 0, 0}, a2{0, 1, 0}, a3{0, 0, 1};
  CellPoint b1{2, 0, 0}, b2{0, 2, 0}, b3{0, 0, 2};
  EXPECT_DOUBLE_EQ(TetraVolume(a1, a2, a3), 1.0 / 6.0);
  EXPECT_DOUBLE_EQ(FrustumVolume(a1, a2, a3, b1, b2, b3), 7.0 / 6.0);
  EXPECT_DOUBLE_EQ(FrustumVolume(b1, b2, b3, a1, a2, a3), 7.0 / 6.0);
}

}  // namespace
}  // namespace crustdens
