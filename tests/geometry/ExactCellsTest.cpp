// Every cell integrates its own rectangle, whatever the grid's registration, spacing or extent:
// convergence to the integral of an analytic relief in both registrations, the clipped volume and
// land test against the literal oracle, aligned grids bit for bit as whole squares, continuity
// as the grid moves, and a bump that stays in its cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "geometry/CellGeometry.h"
#include "geometry/GridTopography.h"
#include "geometry/LiteralTopography.h"
#include "geometry/MemoryGrid.h"

namespace crustdens {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;

// A smooth relief that crosses sea level: wavelengths of 7 degrees in longitude and 5 in latitude.
double Relief(double lon, double lat) {
  return 1500.0 * std::sin(2.0 * std::numbers::pi * lon / 7.0) *
             std::cos(2.0 * std::numbers::pi * lat / 5.0) +
         300.0;
}

// The relief sampled on nodes from (x0, y0) at spacing d, covering [8, 16] x [37, 46].
std::unique_ptr<GridImport> Sampled(double d, bool pixel) {
  const double x0 = 8.0 + (pixel ? d / 2 : 0.0), y0 = 37.0 + (pixel ? d / 2 : 0.0);
  const auto nx = static_cast<std::uint32_t>(std::lround(8.0 / d)) + (pixel ? 0 : 1);
  const auto ny = static_cast<std::uint32_t>(std::lround(9.0 / d)) + (pixel ? 0 : 1);
  return MakeGrid(nx, ny, x0, y0, d,
                  [&](auto ix, auto iy) { return static_cast<float>(Relief(x0 + ix * d, y0 + iy * d)); });
}

// Gauss-Legendre nodes and weights on [-1, 1] by Newton's method on the Legendre polynomial.
void GaussLegendre(int n, std::vector<double>& x, std::vector<double>& w) {
  x.resize(n);
  w.resize(n);
  for (int i = 0; i < n; ++i) {
    double z = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5)), dp = 0.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1.0, p1 = 0.0;
      for (int k = 1; k <= n; ++k) {
        const double p2 = p1;
        p1 = p0;
        p0 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p2) / k;
      }
      dp = n * (z * p0 - p1) / (z * z - 1.0);
      const double step = p0 / dp;
      z -= step;
      if (std::fabs(step) < 1e-16) break;
    }
    x[i] = z;
    w[i] = 2.0 / ((1.0 - z * z) * dp * dp);
  }
}

// The volume between height b and the relief over the 1-degree cell on the sphere of radius R:
// the integral of ((R + h)^3 - (R + b)^3) / 3 cos(lat) over the cell (h > b everywhere here).
double ExactVolume(double lon, double lat, double b) {
  static std::vector<double> x, w;
  if (x.empty()) GaussLegendre(48, x, w);
  const double rb = kEarthRadius + b;
  double sum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = 0; j < x.size(); ++j) {
      const double p = lon + 0.5 * x[i], t = lat + 0.5 * x[j];
      const double r = kEarthRadius + Relief(p, t);
      // r^3 - rb^3 without the cancellation of two numbers of 2.6e20.
      const double cubes = (r - rb) * (r * r + r * rb + rb * rb);
      sum += w[i] * w[j] * cubes / 3.0 * std::cos(t * kRad);
    }
  }
  return sum * 0.25 * kRad * kRad;  // the half-widths of the cell, in radians
}

TEST(ExactCells, ConvergeAtSecondOrderInBothRegistrations) {
  const double b = -3000.0;  // below the whole relief: every triangle whole, a smooth integrand
  const double spacings[] = {1.0, 1.0 / 3.0, 1.0 / 12.0, 1.0 / 60.0};
  double worst[2][4] = {};
  for (int r = 0; r < 2; ++r) {
    for (int s = 0; s < 4; ++s) {
      auto grid = Sampled(spacings[s], r == 1);
      const GridTopography topo(kEarthRadius, *grid);
      for (double lon : {10.5, 11.5, 12.5, 13.5}) {
        for (double lat : {40.5, 41.5, 42.5}) {
          const double exact = ExactVolume(lon, lat, b);
          const double error = std::fabs(topo.TopographyVolume(lon, lat, b) / exact - 1.0);
          worst[r][s] = std::max(worst[r][s], error);
        }
      }
    }
  }
  for (int s = 0; s < 4; ++s) {
    std::printf("spacing %8.5f: gridline %.2e, pixel %.2e\n", spacings[s], worst[0][s], worst[1][s]);
    // Both registrations within a small factor of each other at every spacing.
    EXPECT_LT(worst[1][s], 4.0 * worst[0][s]) << spacings[s];
    EXPECT_LT(worst[0][s], 4.0 * worst[1][s]) << spacings[s];
  }
  for (int r = 0; r < 2; ++r) {
    for (int s = 1; s < 4; ++s) {
      // Second order: the error falls with the square of the spacing (3, 4 and 5 times finer),
      // within a factor of two.
      const double ratio = spacings[s - 1] / spacings[s];
      EXPECT_LT(worst[r][s], 2.0 * worst[r][s - 1] / (ratio * ratio)) << (r ? "pixel " : "gridline ") << s;
    }
  }
}

struct RandomGrid {
  const char* what;
  std::uint32_t nx, ny;
  double x0, y0, d;
  double cellSize;
  std::vector<std::pair<double, double>> cells;
};

std::unique_ptr<GridImport> RandomRelief(const RandomGrid& g, std::mt19937& rng) {
  return NoisyRelief(g.nx, g.ny, g.x0, g.y0, g.d, rng);
}

// Grids whose nodes miss the cell edges, in every way a file may lay them out; cells inside, on
// the strips beyond the outer nodes, at a pole and across the seam of a global grid: the fast
// volume and land test against the literal oracle's.
const std::vector<RandomGrid>& RandomGrids() {
  static const std::vector<RandomGrid> grids = {
      {"pixel-registered quarter degrees",
       16,
       12,
       10.125,
       40.125,
       0.25,
       1.0,
       {{10.5, 40.5}, {12.5, 41.5}, {13.5, 42.5}, {9.5, 41.5}, {14.5, 42.5}, {11.5, 39.5}}},
      {"spacing 0.3 that does not divide the cell",
       21,
       14,
       10.0,
       40.0,
       0.3,
       1.0,
       {{10.5, 40.5}, {11.5, 41.5}, {12.5, 42.5}, {15.5, 43.5}, {16.5, 42.5}}},
      {"pixel-registered arc-minutes, half-degree cells",
       120,
       90,
       10.0 + 1.0 / 120,
       40.0 + 1.0 / 120,
       1.0 / 60,
       0.5,
       {{10.25, 40.25}, {10.75, 40.75}, {11.75, 41.25}, {12.25, 40.25}}},
      {"two-degree cells on 0.3 spacing",
       30,
       25,
       9.9,
       39.95,
       0.3,
       2.0,
       {{11.0, 41.0}, {13.0, 43.0}, {17.0, 45.0}}},
      {"cells smaller than a square",
       6,
       6,
       10.0,
       40.0,
       1.0,
       0.5,
       {{10.25, 40.25}, {12.75, 42.75}, {15.25, 41.25}}},
      {"rows to the north pole, pixel-registered",
       40,
       20,
       10.125,
       85.125,
       0.25,
       1.0,
       {{10.5, 89.5}, {12.5, 88.5}, {10.5, 85.5}}},
      {"global, pixel-registered at 3 degrees",
       120,
       60,
       -178.5,
       -88.5,
       3.0,
       1.0,
       {{-179.5, 0.5}, {179.5, -0.5}, {0.5, 89.5}, {-0.5, -89.5}, {359.5, 45.5}}},
      {"global 0..360, spacing stored as 0.3333333 with a repeated column",
       1081,
       540,
       0.1666667,
       -89.8333333,
       0.3333333,
       1.0,
       {{-179.5, 10.5}, {0.5, -20.5}, {179.5, 30.5}, {359.5, 89.5}, {200.5, -89.5}}},
  };
  return grids;
}

TEST(ExactCells, ClippedVolumeMatchesTheLiteralOracle) {
  std::mt19937 rng(23);
  int positive = 0, clipped = 0;
  for (const RandomGrid& g : RandomGrids()) {
    auto grid = RandomRelief(g, rng);
    const CellGrid cells = *CellGrid::OfSize(g.cellSize);
    const GridTopography fast(kEarthRadius, *grid, cells);
    const testing::LiteralTopography literal(kEarthRadius, *grid, g.cellSize);
    for (auto [lon, lat] : g.cells) {
      clipped += fast.CellWindowOf(lon, lat).Clipped();
      for (double b : {-5000.0, -300.0, 0.0, 50.0, 731.5}) {
        const double expected = literal.Volume(lon, lat, b);
        const double actual = fast.TopographyVolume(lon, lat, b);
        EXPECT_TRUE(testing::SameVolume(actual, expected, fast.CellWindowOf(lon, lat).Clipped()))
            << actual << " " << expected << ": " << g.what << ": " << lon << " " << lat << " " << b;
        positive += expected > 0.0;
      }
      EXPECT_EQ(fast.CellHasLand(lon, lat), literal.CellHasLand(lon, lat))
          << g.what << ": " << lon << " " << lat;
    }
  }
  EXPECT_GT(clipped, 25);
  EXPECT_GT(positive, 100);
}

// The land test says exactly where the volume above sea level is positive: a topo run writes
// exactly the cells with topography above 0.
TEST(ExactCells, LandWhereTheVolumeAboveSeaLevelIsPositive) {
  std::mt19937 rng(19);
  std::uniform_int_distribution<int> pick(0, 999);
  int land = 0, sea = 0;
  for (const RandomGrid& g : RandomGrids()) {
    // Sea with rare nodes of land, so that many cells hold land only near an edge.
    auto grid = MakeGrid(g.nx, g.ny, g.x0, g.y0, g.d, [&](auto, auto) {
      const int p = pick(rng);
      return p < 15 ? 200.0f : p < 40 ? kBlankNode : p < 60 ? 0.0f : -150.0f;
    });
    const GridTopography topo(kEarthRadius, *grid, *CellGrid::OfSize(g.cellSize));
    for (double lon = g.x0 - 1.0; lon < g.x0 + g.nx * g.d + 1.0; lon += g.cellSize) {
      for (double lat = g.y0 - 1.0; lat < g.y0 + g.ny * g.d + 1.0 && lat < 90.0; lat += g.cellSize) {
        const double x = std::floor(lon / g.cellSize) * g.cellSize + g.cellSize / 2;
        const double y = std::floor(lat / g.cellSize) * g.cellSize + g.cellSize / 2;
        if (y > 90.0) continue;
        const bool hasLand = topo.CellHasLand(x, y);
        EXPECT_EQ(hasLand, topo.TopographyVolume(x, y, 0.0) > 0.0) << g.what << ": " << x << " " << y;
        land += hasLand;
        sea += !hasLand;
      }
    }
  }
  EXPECT_GT(land, 50);
  EXPECT_GT(sea, 50);
}

// The volume over the squares of a node window as the window was taken when cells took whole
// squares only: every triangle of squares ix0 .. ix1 - 1, iy0 .. iy1 - 1, in long double.
double WholeSquares(const GridImport& grid, const NodeWindow& w, double b) {
  long double sum = 0.0;
  for (std::int64_t iy = w.iy0; iy < w.iy1; ++iy) {
    for (std::int64_t ix = w.ix0; ix < w.ix1; ++ix) {
      const double yA = ((3600 * grid.dy) * iy + 3600 * grid.ymin) * (1.0 / 3600), yB = yA + grid.dy;
      const double xA = ((3600 * grid.dx) * ix + 3600 * grid.xmin) * (1.0 / 3600), xB = xA + grid.dx;
      auto node = [&](std::int64_t x, std::int64_t y) { return static_cast<double>(grid.data[x][y]); };
      auto triangle = [&](double x1, double y1, double e1, double x2, double y2, double e2, double x3,
                          double y3, double e3) {
        if (!(e1 < kSurferBlank && e2 < kSurferBlank && e3 < kSurferBlank)) return 0.0L;
        return testing::LiteralTopography::Triangle(kEarthRadius, {x1, x2, x3}, {y1, y2, y3}, {e1, e2, e3},
                                                    b);
      };
      if (yA < 90) sum += triangle(xA, yA, node(ix, iy), xA, yB, node(ix, iy + 1), xB, yA, node(ix + 1, iy));
      if (yB > -90)
        sum += triangle(xA, yB, node(ix, iy + 1), xB, yB, node(ix + 1, iy + 1), xB, yA, node(ix + 1, iy));
    }
  }
  return static_cast<double>(sum);
}

// Grids with nodes on the cell edges (whole arc-minutes, 15 arc-seconds, quarter degrees) cut no
// square: their cells are the whole squares they always were (the literal triangles in long double).
TEST(ExactCells, GridsWithNodesOnTheCellEdgesCutNothing) {
  std::mt19937 rng(60);
  std::normal_distribution<float> relief(0.0f, 300.0f);
  for (double d : {1.0 / 60.0, 1.0 / 240.0, 0.25}) {
    const auto n = static_cast<std::uint32_t>(std::lround(2.0 / d)) + 1;
    auto grid = MakeGrid(n, n, -180.0 + 0.0, 43.0, d, [&](auto, auto) { return relief(rng); });
    const GridTopography topo(kEarthRadius, *grid);
    for (double lon : {-179.5, -178.5}) {
      for (double lat : {43.5, 44.5}) {
        const CellWindow w = topo.CellWindowOf(lon, lat);
        ASSERT_FALSE(w.Clipped()) << d << " " << lon << " " << lat;
        EXPECT_EQ(w.squares.ix1 - w.squares.ix0, std::lround(1.0 / d));
        for (double b : {-1000.0, 0.0, 120.0}) {
          const double expected = WholeSquares(*grid, w.squares, b);
          EXPECT_NEAR(topo.TopographyVolume(lon, lat, b), expected, 1e-12 * expected) << d << " " << b;
        }
      }
    }
  }
}

// Moving the grid by a billionth of a spacing, or by a few, moves the cell edges off the node lines
// (or onto them), and on a grid with nodes at the cell centres the cell corners off the squares'
// diagonals: the volumes change by the volume moved and by rounding only (a column of squares
// gained or lost, as when cells took whole squares, would change them by a sixtieth; a fan of the
// corner pieces that turned with the corner, by some 1e-5 on sixth-degree squares).
TEST(ExactCells, ContinuousAsTheGridMoves) {
  struct Layout {
    double d;
    bool pixel;
  };
  double worst = 0.0;
  for (const Layout layout : {Layout{1.0 / 60.0, false}, Layout{1.0 / 3.0, true}}) {
    const double d = layout.d, offset = layout.pixel ? d / 2 : 0.0;
    const auto n = static_cast<std::uint32_t>(std::lround(4.0 / d)) + (layout.pixel ? 0 : 1);
    auto relief = [&](double x0, double y0) {
      return MakeGrid(n, n, x0, y0, d, [&](auto ix, auto iy) {
        return static_cast<float>(Relief(10.0 + offset + ix * d, 40.0 + offset + iy * d));
      });
    };
    auto still = relief(10.0 + offset, 40.0 + offset);
    const GridTopography b(kEarthRadius, *still);
    for (double shift : {1e-9, -1e-9, 3e-9, -3e-9, 1e-7}) {
      auto moved = relief(10.0 + offset + shift * d, 40.0 + offset + shift * d);
      const GridTopography a(kEarthRadius, *moved);
      for (double lon : {11.5, 12.5}) {
        for (double lat : {41.5, 42.5}) {
          for (double level : {-2000.0, 0.0, 500.0}) {
            const double va = a.TopographyVolume(lon, lat, level), vb = b.TopographyVolume(lon, lat, level);
            ASSERT_GT(vb, 0.0);
            // A shift of s spacings moves a volume of about 2 s d of the cell's from one edge to
            // the other. Beyond that, the relief's own move under the cell (rounding is some
            // 1e-13 of a cell: see ExactVolumesTest).
            const double moved = 2.0 * std::fabs(shift) * d;
            worst = std::max(worst, std::fabs(va / vb - 1.0) - moved);
            EXPECT_NEAR(va, vb, (moved + 2e-7) * vb)
                << d << " " << shift << " " << lon << " " << lat << " " << level;
          }
        }
      }
    }
  }
  std::printf("largest change beyond the moved volume: %.2e\n", worst);
}

// Corners made on an edge half-way between nodes of 227.25 and 252.75 m lie at 240 m but for a few
// ulp: a boundary of 240 m cuts them as if they lay on it, and the volume passes continuously
// through that boundary (it lost half a square's piece when such a corner was left a few ulp off).
TEST(ExactCells, CornersMadeOnTheBoundaryLieOnIt) {
  const double d = 1.0 / 3.0;
  auto grid = MakeGrid(24, 24, 10.0 + d / 2, 40.0 + d / 2, d,
                       [](auto ix, auto iy) { return (ix + iy) % 2 == 0 ? 227.25f : 252.75f; });
  const GridTopography topo(kEarthRadius, *grid);
  const testing::LiteralTopography literal(kEarthRadius, *grid);
  for (double lon : {11.5, 13.5}) {
    for (double lat : {41.5, 43.5}) {
      const double at = topo.TopographyVolume(lon, lat, 240.0);
      const double below = topo.TopographyVolume(lon, lat, 240.0 - 1e-3);
      const double above = topo.TopographyVolume(lon, lat, 240.0 + 1e-3);
      EXPECT_NEAR(at, literal.Volume(lon, lat, 240.0), 1e-12 * at);
      EXPECT_LT(at, below) << lon << " " << lat;
      EXPECT_GT(at, above) << lon << " " << lat;
      EXPECT_NEAR(at, 0.5 * (below + above), 1e-4 * at) << lon << " " << lat;
    }
  }
}

// A single node raised above the sea on a pixel-registered grid lands in the cell that holds the
// node: that cell has land and all of the bump's volume, its neighbours have neither.
TEST(ExactCells, ABumpLandsInTheCellThatHoldsItsNode) {
  const double d = 0.25;
  // Nodes at 10.125, 10.375, ...: node (1, 2) at (10.375, 20.625) lies in the cell (10.5, 20.5).
  auto grid = MakeGrid(16, 16, 10.125, 20.125, d,
                       [](auto ix, auto iy) { return ix == 1 && iy == 2 ? 500.0f : -100.0f; });
  const GridTopography topo(kEarthRadius, *grid);
  // The pyramid of height 500 over the six triangles at the node, cut at 0 a sixth of the way
  // down: h / 3 * f^2 * (three squares), f = 500 / 600.
  const double square = (kEarthRadius * d * kRad) * (kEarthRadius * d * kRad * std::cos(20.625 * kRad));
  const double f = 500.0 / 600.0;
  EXPECT_NEAR(topo.TopographyVolume(10.5, 20.5, 0.0) / (500.0 / 3.0 * f * f * 3.0 * square), 1.0, 2e-3);
  EXPECT_TRUE(topo.CellHasLand(10.5, 20.5));
  for (auto [lon, lat] : {std::pair{11.5, 20.5}, {10.5, 21.5}, {11.5, 21.5}, {12.5, 22.5}}) {
    EXPECT_FALSE(topo.CellHasLand(lon, lat)) << lon << " " << lat;
    EXPECT_EQ(topo.TopographyVolume(lon, lat, 0.0), 0.0) << lon << " " << lat;
  }
}

// The strips beyond the outer nodes: half a spacing wide, flat at the border nodes' elevations,
// never past a pole. A regional flat grid with nodes at 10..12 covers 9.875..12.125.
TEST(ExactCells, TheSurfaceReachesHalfASpacingBeyondTheOuterNodes) {
  auto grid = MakeGrid(9, 9, 10.0, 10.0, 0.25, [](auto, auto) { return 100.0f; });
  const GridTopography topo(kEarthRadius, *grid);
  const CellGeometry geometry(kEarthRadius);
  // The cell 12..13 keeps an eighth of its width; the corner cell 9..10 an eighth of each side.
  EXPECT_NEAR(topo.TopographyVolume(12.5, 11.5, 0.0) / geometry.CellLayerVolume(12.5, 11.5, 100, 100), 0.125,
              1e-4);
  EXPECT_NEAR(topo.TopographyVolume(9.5, 9.5, 0.0) / geometry.CellLayerVolume(9.5, 9.5, 100, 100),
              0.125 * 0.125, 1e-4);
  // Nodes from the south pole: no strip beyond it.
  auto polar = MakeGrid(9, 9, 10.0, -90.0, 0.25, [](auto, auto) { return 100.0f; });
  EXPECT_EQ(GridTopography(kEarthRadius, *polar).CellNodeWindow(10.5, -89.5).iy0, 0);
  // Every cell of a global pixel-registered grid is whole, the polar ones too: the volume of the
  // spherical shell but for the sag of quarter-degree faces.
  auto global = MakeGrid(1440, 720, -179.875, -89.875, 0.25, [](auto, auto) { return 100.0f; });
  const GridTopography globalTopo(kEarthRadius, *global);
  for (double lat : {-89.5, 0.5, 89.5}) {
    const double rt = kEarthRadius + 100.0, rb = kEarthRadius;
    const double shell = (rt * rt * rt - rb * rb * rb) / 3.0 *
                         (std::sin((lat + 0.5) * kRad) - std::sin((lat - 0.5) * kRad)) * kRad;
    EXPECT_NEAR(globalTopo.TopographyVolume(0.5, lat, 0.0) / shell, 1.0, 1e-4) << lat;
    EXPECT_TRUE(globalTopo.CoversCell(0.5, lat));
  }
}

}  // namespace
}  // namespace crustdens
