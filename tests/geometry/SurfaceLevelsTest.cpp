// The volumes of a cell at several heights from one walk over its squares, against the literal
// topography taking every height alone: within 1e-12 on grids of random relief with blank and
// not-a-number nodes, cells clipped by the grid's edges and at the pole, heights that cut the
// relief, lie below it all or above it all; and the single height's volume within the sag of the
// chords it cuts along.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "geometry/GridTopography.h"
#include "geometry/LiteralTopography.h"
#include "geometry/MemoryGrid.h"

namespace crustdens {
namespace {

SurfaceLevels LevelsOf(std::initializer_list<double> heights) {
  SurfaceLevels levels;
  for (double h : heights) EXPECT_TRUE(levels.Add(h));
  return levels;
}

TEST(SurfaceVolumes, EveryHeightMatchesTheLiteralOneAlone) {
  const double rad = std::numbers::pi / 180.0;
  std::mt19937 rng(20261217);
  // Heights in no order, some cutting the relief, some under all of it, one above all of it.
  const SurfaceLevels levels = LevelsOf({-300.0, 5000.0, 0.0, -5000.0, 731.5, 50.0, 120.25, -40000.0});
  int nonzero = 0, compared = 0;
  for (double d : {0.25, 1.0 / 60.0, 1.0 / 30.0, 0.3}) {
    const auto nx = static_cast<std::uint32_t>(std::lround(4.0 / d)) + 1;
    const auto ny = static_cast<std::uint32_t>(std::lround(3.0 / d)) + 1;
    const auto grid = NoisyRelief(nx, ny, -2.0, 87.0, d, rng);
    const GridTopography fast(kEarthRadius, *grid);
    const testing::LiteralTopography literal(kEarthRadius, *grid);
    for (double lon : {-1.5, 0.5, 2.5}) {
      for (double lat : {87.5, 88.5, 89.5}) {
        LevelVolumes actual{}, expected{};
        fast.SurfaceVolumes(lon, lat, levels, actual);
        literal.SurfaceVolumes(lon, lat, levels, expected);
        for (int l = 0; l < levels.count; ++l) {
          const auto k = static_cast<std::size_t>(l);
          EXPECT_NEAR(actual[k], expected[k], 1e-12 * std::fabs(expected[k]))
              << d << " " << lon << " " << lat << " " << levels.b[k];
          // The single height's volume cuts a crossed triangle where its surface meets the chord
          // between the boundary's corners, the pieces on the sphere through them: the two differ
          // by less than the chord's sag over a square, spread over the cell.
          const double sag = (kEarthRadius + levels.b[k]) * std::pow(d * rad, 2) / 8.0;
          const double area =
              kEarthRadius * kEarthRadius * rad * (std::sin((lat + 0.5) * rad) - std::sin((lat - 0.5) * rad));
          EXPECT_LE(std::fabs(fast.TopographyVolume(lon, lat, levels.b[k]) - expected[k]), sag * area)
              << d << " " << lon << " " << lat << " " << levels.b[k];
          nonzero += expected[k] > 0.0;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(nonzero, compared / 2);
}

// A corner the cell's edge makes half-way between nodes of 227.25 and 252.75 m lies at 240 m within
// rounding, and on it when 240 m is one of the heights, for that height alone.
TEST(SurfaceVolumes, AMadeCornerOnOneHeightLeavesTheOthersAsTheyAre) {
  const auto grid =
      MakeGrid(41, 41, 0.0125, 0.0125, 0.025, [](auto ix, auto) { return ix % 2 ? 252.75f : 227.25f; });
  const GridTopography fast(kEarthRadius, *grid);
  const testing::LiteralTopography literal(kEarthRadius, *grid);
  const SurfaceLevels levels = LevelsOf({240.0, 0.0, 250.0});
  LevelVolumes actual{}, expected{};
  ASSERT_TRUE(fast.CellWindowOf(0.5, 0.5).Clipped());
  fast.SurfaceVolumes(0.5, 0.5, levels, actual);
  literal.SurfaceVolumes(0.5, 0.5, levels, expected);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_GT(expected[k], 0.0);
    EXPECT_NEAR(actual[k], expected[k], 1e-12 * expected[k]) << levels.b[k];
  }
}

TEST(SurfaceLevels, KeepsEachHeightOnceAndRefusesOneTooMany) {
  SurfaceLevels levels;
  for (int k = 0; k < kMaxSurfaceLevels; ++k) EXPECT_TRUE(levels.Add(-100.0 * k));
  EXPECT_TRUE(levels.Add(-300.0));  // there already
  EXPECT_FALSE(levels.Add(1.0));
  EXPECT_EQ(levels.count, kMaxSurfaceLevels);
  EXPECT_EQ(levels.Lowest(), -100.0 * (kMaxSurfaceLevels - 1));
}

}  // namespace
}  // namespace crustdens
