// Volumes exact to rounding at any height and continuous at every cut: flat reliefs from a
// millimetre to 9 km and layers from a millimetre to 40 km against closed forms in long double,
// grids moved by a rounding, and reliefs crossing the boundary moved off the cell edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <utility>

#include "geometry/CellGeometry.h"
#include "geometry/GridTopography.h"
#include "geometry/LiteralTopography.h"
#include "geometry/MemoryGrid.h"

namespace crustdens {
namespace {

// (R + top)^3 - (R + top - thickness)^3 as the thickness times a sum of positive terms.
long double CubeDifference(long double top, long double thickness) {
  const long double rt = kEarthRadius + top, rb = rt - thickness;
  return thickness * (rt * rt + rt * rb + rb * rb);
}

// Nodes at spacing d around the 1 x 1 degree cell centred at (lon, lat), two beyond each edge
// (never past the pole), on the cell edges (gridline) or at the centres of the cells of the
// spacing (pixel), all at height h.
std::unique_ptr<GridImport> FlatGrid(double lon, double lat, double d, bool pixel, float h) {
  const auto n = static_cast<std::uint32_t>(std::lround(1.0 / d));
  const double x0 = lon - 0.5 - 2 * d + (pixel ? d / 2 : 0.0), y0 = lat - 0.5 - 2 * d + (pixel ? d / 2 : 0.0);
  std::uint32_t ny = n + (pixel ? 4 : 5);
  while (y0 + (ny - 1.0) * d > 90.0 + 1e-9) --ny;
  return MakeGrid(n + (pixel ? 4 : 5), ny, x0, y0, d, [&](auto, auto) { return h; });
}

// A flat relief at h over a cell holds the flat-faced solid of its pieces:
// sum |det(d1, d2, d3)| ((R + h)^3 - R^3) / 6, the solid angles summed in long double over the
// literal oracle's pieces. Every spacing from a degree to 3 arc-seconds, heights from a millimetre
// to 9 km as 32-bit nodes hold them, both registrations (pixel: the strips' solid angles are
// shared by every cell and formed where the strip starts, 1e-12 / cos(lat)).
TEST(ExactVolumes, FlatReliefAtAnyHeightAndSpacing) {
  const double spacings[] = {1.0, 0.25, 1.0 / 60, 1.0 / 240, 1.0 / 1200};
  const float heights[] = {1e-3f, 0.01f, 1.0f, 10.0f, 1000.0f, 9000.0f};
  double worst = 0.0;
  for (double d : spacings) {
    for (double lat : {0.5, 45.5, 70.5, 89.5}) {
      if (d < 1.0 / 300 && lat != 45.5) continue;  // one cell is enough at 3 arc-seconds
      for (bool pixel : {false, true}) {
        const double lon = 10.5;
        long double solid = -1.0L;
        for (float h : heights) {
          if (d < 1.0 / 300 && h != 1e-3f && h != 9000.0f) continue;  // the ends at 3 arc-seconds
          auto grid = FlatGrid(lon, lat, d, pixel, h);
          const GridTopography topo(kEarthRadius, *grid);
          if (solid < 0) solid = testing::LiteralTopography(kEarthRadius, *grid).SolidAngle(lon, lat);
          const auto expected = static_cast<double>(solid * CubeDifference(h, h) / 6);
          SurfaceLevels levels;
          levels.Add(0.0);
          LevelVolumes atLevels{};
          topo.SurfaceVolumes(lon, lat, levels, atLevels);
          const double tolerance = pixel ? 1e-12 / std::cos(lat * std::numbers::pi / 180) : 1e-12;
          for (double actual : {topo.TopographyVolume(lon, lat, 0.0), atLevels[0]}) {
            worst = std::max(worst, std::fabs(actual / expected - 1.0));
            EXPECT_NEAR(actual, expected, tolerance * expected)
                << "spacing " << d << " lat " << lat << (pixel ? " pixel" : " gridline") << " h " << h;
          }
        }
      }
    }
  }
  std::printf("largest relative error of a flat relief: %.2e\n", worst);
}

// A model layer from a millimetre to 40 km thick, at the surface, deep or above it, against
// det(corner directions) ((R + top)^3 - (R + top - thickness)^3) / 6 with the directions and the
// determinant in long double.
TEST(ExactVolumes, LayerOfAnyThicknessMatchesTheClosedForm) {
  const CellGeometry geometry(kEarthRadius);
  const auto direction = [](long double lon, long double lat) {
    const long double t = (90.0L - lat) * std::numbers::pi_v<long double> / 180,
                      p = (lon + 180.0L) * std::numbers::pi_v<long double> / 180;
    return std::array<long double, 3>{std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
  };
  const auto det = [](const std::array<long double, 3>& a, const std::array<long double, 3>& b,
                      const std::array<long double, 3>& c) {
    return std::fabs(a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                     a[2] * (b[0] * c[1] - b[1] * c[0]));
  };
  for (const auto& [lon, lat] :
       {std::pair{10.5, 45.5}, {120.5, 70.5}, {0.5, 0.5}, {-60.5, -30.5}, {0.5, 89.5}}) {
    const long double w = lon - 0.5, e = lon + 0.5, s = lat - 0.5, n = lat + 0.5;
    const long double solid = det(direction(w, s), direction(w, n), direction(e, s)) +
                              det(direction(w, n), direction(e, n), direction(e, s));
    for (double top : {0.0, -100.0, 2500.0, -12000.0}) {
      for (double thickness : {1e-3, 1.0, 100.0, 5000.0, 40000.0, -1.0}) {
        const auto expected = static_cast<double>(std::fabs(solid * CubeDifference(top, thickness) / 6));
        EXPECT_NEAR(geometry.CellLayerVolume(lon, lat, top, thickness), expected, 1e-13 * expected)
            << lon << " " << lat << " top " << top << " thickness " << thickness;
      }
    }
  }
}

// Rolling relief at 1 arc-minute from (x0, y0) over 3 x 3 degrees: mean, amplitude in metres.
std::unique_ptr<GridImport> Rolling(double x0, double y0, double mean, double amplitude) {
  const double d = 1.0 / 60;
  return MakeGrid(181, 181, x0, y0, d, [&](auto ix, auto iy) {
    return static_cast<float>(mean + amplitude * std::sin(ix * 0.21) * std::cos(iy * 0.17));
  });
}

// A grid moved by a rounding (every coordinate by 1e-13 degree) changes no cell's volume by more
// than its rounding: the relief above b and crossing it, both registrations.
TEST(ExactVolumes, GridMovedByARoundingKeepsItsVolumes) {
  const double d = 1.0 / 60;
  double worst = 0.0;
  for (bool pixel : {false, true}) {
    const double x0 = 10.0 + (pixel ? d / 2 : 0.0), y0 = 44.0 + (pixel ? d / 2 : 0.0);
    for (double mean : {600.0, 50.0}) {
      auto still = Rolling(x0, y0, mean, 400.0);
      const GridTopography a(kEarthRadius, *still);
      for (double move : {1e-13, -1e-13}) {
        auto moved = Rolling(x0 + move, y0 + move, mean, 400.0);
        const GridTopography b(kEarthRadius, *moved);
        for (double lon : {11.5, 12.5}) {
          for (double lat : {45.5, 46.5}) {
            for (double level : {0.0, 100.0}) {
              const double va = a.TopographyVolume(lon, lat, level), vb = b.TopographyVolume(lon, lat, level);
              ASSERT_GT(va, 0.0);
              worst = std::max(worst, std::fabs(vb / va - 1.0));
              EXPECT_NEAR(vb, va, 1e-12 * va)
                  << pixel << " " << mean << " " << move << " " << lon << " " << lat;
            }
          }
        }
      }
    }
  }
  std::printf("largest change of a grid moved by 1e-13 degree: %.2e\n", worst);
}

// A relief that crosses b, moved by 1e-8 of a spacing off the cell edges, so that the squares on
// the edges turn from whole to clipped (or the other way): a clipped triangle that grows into its
// whole triangle ends with its volume, and a cell's volume moves by the geometry alone.
TEST(ExactVolumes, ReliefCrossingTheBoundaryIsContinuousAtTheCellEdges) {
  const double d = 1.0 / 60;
  double worst = 0.0;
  for (bool pixel : {false, true}) {
    const double x0 = 10.0 + (pixel ? d / 2 : 0.0), y0 = 44.0 + (pixel ? d / 2 : 0.0);
    auto still = Rolling(x0, y0, 50.0, 400.0);
    const GridTopography a(kEarthRadius, *still);
    for (double shift : {1e-8, -1e-8}) {
      auto moved = Rolling(x0 + shift * d, y0 + shift * d, 50.0, 400.0);
      const GridTopography b(kEarthRadius, *moved);
      for (double lon : {11.5, 12.5}) {
        for (double lat : {45.5, 46.5}) {
          if (!pixel) {
            ASSERT_NE(a.CellWindowOf(lon, lat).Clipped(), b.CellWindowOf(lon, lat).Clipped());
          }
          for (double level : {0.0, 100.0}) {
            const double va = a.TopographyVolume(lon, lat, level), vb = b.TopographyVolume(lon, lat, level);
            ASSERT_GT(va, 0.0);
            worst = std::max(worst, std::fabs(vb / va - 1.0));
            EXPECT_NEAR(vb, va, 1e-9 * va)
                << pixel << " " << shift << " " << lon << " " << lat << " " << level;
          }
        }
      }
    }
  }
  std::printf("largest change of a relief moved 1e-8 spacing off the edges: %.2e\n", worst);
}

}  // namespace
}  // namespace crustdens
