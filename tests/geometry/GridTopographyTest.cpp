// The land test and the topography volume: closed forms, the layer volume of flat grids, the
// clipping cases, and the fast implementation against the literal one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>

#include "geometry/CellGeometry.h"
#include "geometry/GridTopography.h"
#include "geometry/LiteralTopography.h"

namespace crustdens {
namespace {

// An in-memory grid of nx x ny nodes at origin (x0, y0) and spacing d, filled by f(ix, iy).
std::unique_ptr<TGridImport> MakeGrid(std::uint32_t nx, std::uint32_t ny, double x0, double y0, double d,
                                      const std::function<float(std::uint32_t, std::uint32_t)>& f) {
  auto grid = std::make_unique<TGridImport>(MessageSink{});
  grid->nx = nx;
  grid->ny = ny;
  grid->xmin = x0;
  grid->ymin = y0;
  grid->dx = d;
  grid->dy = d;
  grid->formatCode = kFormatSurfer7;
  EXPECT_TRUE(grid->DeriveFromSpacing());
  for (std::uint32_t ix = 0; ix < nx; ++ix)
    for (std::uint32_t iy = 0; iy < ny; ++iy) grid->data[ix][iy] = f(ix, iy);
  return grid;
}

const CellGeometry kEarth(kEarthRadius);

// The spherical shell between two radii over the cell: what fine triangulations approach.
double ShellVolume(double lon, double lat, double top, double bottom) {
  (void)lon;
  const double rad = std::numbers::pi / 180.0;
  const double rt = kEarthRadius + top, rb = kEarthRadius + bottom;
  return (rt * rt * rt - rb * rb * rb) / 3.0 * (std::sin((lat + 0.5) * rad) - std::sin((lat - 0.5) * rad)) *
         rad;
}

double FiveDigits(double v) {
  const double scale = std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 4);
  return std::round(v / scale) * scale;
}

TEST(TopographyVolume, FlatQuarterDegreeGrid) {
  // The cell (0.5, 0.5) on a global 0.25-degree grid takes 4 x 4 squares.
  auto global = MakeGrid(1441, 721, -180, -90, 0.25, [](auto, auto) { return 1000.0f; });
  const GridTopography topo(kEarthRadius, *global);
  const NodeWindow w = topo.CellNodeWindow(0.5, 0.5);
  EXPECT_EQ(w.ix0, 720);
  EXPECT_EQ(w.ix1, 724);
  EXPECT_EQ(w.iy0, 360);
  EXPECT_EQ(w.iy1, 364);
  const double layer = kEarth.CellLayerVolume(0.5, 0.5, 1000.0, 1000.0);
  const double whole = topo.TopographyVolume(0.5, 0.5, 0.0);
  // The grid's 32 small triangles sag less below the sphere than the cell's two: the volume lies
  // between the layer's and the shell's, 1/16 of the layer's deficit away from the shell.
  const double shell = ShellVolume(0.5, 0.5, 1000.0, 0.0);
  EXPECT_GT(whole, layer);
  EXPECT_LT(whole, shell);
  EXPECT_NEAR((shell - whole) / (shell - layer), 1.0 / 16.0, 1e-3);

  // With only 3 x 3 squares of the cell on the grid (longitude and latitude 0 to 0.75) the
  // volume is the quoted 6.9558e12, about 9/16 of the layer.
  auto corner = MakeGrid(4, 4, 0.0, 0.0, 0.25, [](auto, auto) { return 1000.0f; });
  const double part = GridTopography(kEarthRadius, *corner).TopographyVolume(0.5, 0.5, 0.0);
  EXPECT_DOUBLE_EQ(FiveDigits(part), 6.9558e12);
  EXPECT_NEAR(part / layer, 9.0 / 16.0, 1e-3);
}

TEST(TopographyVolume, FlatGridOverSeveralCellsSumsToTheLayerVolumes) {
  // One arc-minute spacing is not a binary fraction: cell edges fall on nodes only up to rounding.
  const double d = 1.0 / 60.0;
  auto grid = MakeGrid(181, 121, 10.0, 44.0, d, [](auto, auto) { return 2500.0f; });
  const GridTopography topo(kEarthRadius, *grid);
  double sum = 0.0, layers = 0.0, shells = 0.0;
  for (double lon : {10.5, 11.5, 12.5}) {
    for (double lat : {44.5, 45.5}) {
      const NodeWindow w = topo.CellNodeWindow(lon, lat);
      EXPECT_EQ(w.ix1 - w.ix0, 60) << lon << " " << lat;
      EXPECT_EQ(w.iy1 - w.iy0, 60) << lon << " " << lat;
      sum += topo.TopographyVolume(lon, lat, -500.0);
      layers += kEarth.CellLayerVolume(lon, lat, 2500.0, 3000.0);
      shells += ShellVolume(lon, lat, 2500.0, -500.0);
    }
  }
  // 3600 squares per cell: the sum is the layers' volume but for the triangulation's deficit,
  // which almost vanishes at this resolution.
  EXPECT_GT(sum, layers);
  EXPECT_NEAR((shells - sum) / (shells - layers), 1.0 / 3600.0, 1e-5);
}

TEST(TopographyVolume, AllBelowGivesZeroAndBlankAddsNothing) {
  auto low = MakeGrid(5, 5, 0, 0, 0.25, [](auto, auto) { return -10.0f; });
  EXPECT_EQ(GridTopography(kEarthRadius, *low).TopographyVolume(0.5, 0.5, 0.0), 0.0);
  auto blank = MakeGrid(5, 5, 0, 0, 0.25, [](auto, auto) { return kBlankNode; });
  const GridTopography blankTopo(kEarthRadius, *blank);
  EXPECT_EQ(blankTopo.TopographyVolume(0.5, 0.5, 0.0), 0.0);
  EXPECT_FALSE(blankTopo.CellHasLand(0.5, 0.5));
}

// A lone node at height h above b among nodes at depth d below b: six triangles each keep a small
// pyramid of height h over a triangle scaled by f = h / (h + d), so the volume is close to
// h / 3 * f^2 * (area of the six triangles = three squares).
TEST(TopographyVolume, LoneCornerMatchesThePyramidFormula) {
  const double h = 300.0, depth = 100.0, d = 0.25;
  auto grid = MakeGrid(5, 5, 0, 0, d, [&](auto ix, auto iy) {
    return (ix == 2 && iy == 2) ? static_cast<float>(h) : static_cast<float>(-depth);
  });
  const double volume = GridTopography(kEarthRadius, *grid).TopographyVolume(0.5, 0.5, 0.0);
  const double rad = std::numbers::pi / 180.0;
  const double square = (kEarthRadius * d * rad) * (kEarthRadius * d * rad * std::cos(0.5 * rad));
  const double f = h / (h + depth);
  EXPECT_NEAR(volume / (h / 3.0 * f * f * 3.0 * square), 1.0, 2e-3);
}

TEST(ClippedTriangleVolume, CornerOnTheBoundaryWithOthersOnBothSidesAddsNothing) {
  // Three crossings (two of them at the corner on the boundary): no pattern of the table holds.
  const CellGeometry g(kEarthRadius);
  const double b = 0.0;
  CellPoint s[3] = {{0.0, 0.0, 0, 0.0}, {0.0, 0.25, 0, 200.0}, {0.25, 0.0, 0, -200.0}};
  CellPoint bp[3];
  for (int k = 0; k < 3; ++k) g.GeoToCartesian(s[k].elevation, b, s[k], bp[k]);
  EXPECT_EQ(ClippedTriangleVolume(kEarthRadius + b, b, s, bp), 0.0);
}

TEST(ClippedTriangleVolume, ParallelEdgeIsNotACrossing) {
  // Two corners at the same height above b: their edge runs parallel to its chord. Only the two
  // other edges cross, and the volume is the quadrilateral above b.
  const CellGeometry g(kEarthRadius);
  const double b = 0.0, h = 100.0, depth = 100.0;
  CellPoint s[3] = {{0.0, 0.0, 0, h}, {0.0, 1.0 / 60, 0, h}, {1.0 / 60, 0.0, 0, -depth}};
  CellPoint bp[3];
  for (int k = 0; k < 3; ++k) g.GeoToCartesian(s[k].elevation, b, s[k], bp[k]);
  CellPoint x;
  EXPECT_FALSE(EdgeCrossing(s[0], s[1], bp[0], bp[1], x));
  const double volume = ClippedTriangleVolume(kEarthRadius + b, b, s, bp);
  // Heights vary linearly over the triangle: the whole integral is area * (h + h - depth) / 3, and
  // the part below b is the pyramid at the lone corner, area * depth / 3 * f^2 with
  // f = depth / (h + depth). With depth = h: area * h * (1/3 + 1/12) = area * h * 5/12.
  const double rad = std::numbers::pi / 180.0;
  const double area = 0.5 * (kEarthRadius * rad / 60) * (kEarthRadius * rad / 60);
  EXPECT_NEAR(volume / (area * h * 5.0 / 12.0), 1.0, 1e-3);
}

TEST(CellHasLand, Cases) {
  // Nodes on a 0.25-degree grid from 0 to 2 degrees; the cell (0.5, 0.5) has nodes 0..3 in its
  // window, node 4 lies on its east and north edges and is outside.
  struct Case {
    std::uint32_t ix, iy;
    float value;
    bool land;
  } cases[] = {
      {1, 1, 0.0f, false}, {1, 1, 0.5f, true},  {0, 0, 1.0f, true},        {3, 3, 1.0f, true},
      {4, 1, 1.0f, false}, {1, 4, 1.0f, false}, {2, 2, kBlankNode, false}, {2, 2, std::nanf(""), false},
  };
  for (const Case& c : cases) {
    auto grid = MakeGrid(9, 9, 0, 0, 0.25,
                         [&](auto ix, auto iy) { return ix == c.ix && iy == c.iy ? c.value : -1.0f; });
    EXPECT_EQ(GridTopography(kEarthRadius, *grid).CellHasLand(0.5, 0.5), c.land)
        << c.ix << " " << c.iy << " " << c.value;
  }
}

TEST(CellNodeWindow, CellsOutsideTheGridAreEmpty) {
  auto grid = MakeGrid(9, 9, 10, 10, 0.25, [](auto, auto) { return 100.0f; });
  const GridTopography topo(kEarthRadius, *grid);
  for (auto [lon, lat] : {std::pair{5.5, 11.5}, {15.5, 11.5}, {11.5, 5.5}, {11.5, 15.5}, {12.5, 11.5}}) {
    EXPECT_TRUE(topo.CellNodeWindow(lon, lat).Empty()) << lon << " " << lat;
    EXPECT_FALSE(topo.CellHasLand(lon, lat));
    EXPECT_EQ(topo.TopographyVolume(lon, lat, 0.0), 0.0);
  }
  // A cell overlapping the grid's east edge keeps the squares it has.
  EXPECT_FALSE(topo.CellNodeWindow(11.5, 11.5).Empty());
  EXPECT_GT(topo.TopographyVolume(11.5, 11.5, 0.0), 0.0);
}

// The fast volume forms every triangle with the literal arithmetic: the same bits, on grids of
// random relief with blank and not-a-number nodes, boundaries that cut the relief, lie below it
// all or above it all, spacings that are not binary fractions, cells wider than one chunk of
// squares (half an arc-minute: 120 squares a row), and cells at the pole and at the grid's edges.
TEST(TopographyVolume, FastMatchesLiteralOnRandomGrids) {
  std::mt19937 rng(20261216);
  int nonzero = 0, compared = 0;
  for (double d : {0.25, 1.0 / 60.0, 1.0 / 30.0, 1.0 / 120.0}) {
    const auto nx = static_cast<std::uint32_t>(std::lround(4.0 / d)) + 1;
    const auto ny = static_cast<std::uint32_t>(std::lround(3.0 / d)) + 1;
    std::normal_distribution<float> relief(50.0f, 400.0f);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    auto grid = MakeGrid(nx, ny, -2.0, 87.0, d, [&](auto, auto) {
      const float v = relief(rng);
      const double c = chance(rng);
      return c < 0.01 ? kBlankNode : c < 0.012 ? std::nanf("") : v;
    });
    const GridTopography fast(kEarthRadius, *grid);
    const testing::LiteralTopography literal(kEarthRadius, *grid);
    for (double lon : {-1.5, -0.5, 0.5, 1.5, 2.5}) {
      for (double lat : {87.5, 88.5, 89.5}) {
        for (double b : {-5000.0, -300.0, 0.0, 50.0, 731.5, 5000.0}) {
          const double expected = literal.Volume(lon, lat, b);
          const double actual = fast.TopographyVolume(lon, lat, b);
          EXPECT_NEAR(actual, expected, 1e-12 * std::fabs(expected))
              << d << " " << lon << " " << lat << " " << b;
          EXPECT_EQ(actual, expected) << "not bit for bit: " << d << " " << lon << " " << lat << " " << b;
          nonzero += expected > 0.0;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(nonzero, compared / 2);  // the cases cut through real relief, not empty cells
}

// Grids so fine that a cell's row of nodes does not fit the fast volume's tile (5000 nodes a
// degree) take another path to the nodes, with the same bits.
TEST(TopographyVolume, FastMatchesLiteralOnVeryFineGrids) {
  std::mt19937 rng(99);
  std::normal_distribution<float> relief(0.0f, 20.0f);
  const double d = 1.0 / 5000.0;
  auto grid = MakeGrid(5002, 12, 0.0, 0.0, d, [&](auto, auto) { return relief(rng); });
  const GridTopography fast(kEarthRadius, *grid);
  const testing::LiteralTopography literal(kEarthRadius, *grid);
  ASSERT_EQ(fast.CellNodeWindow(0.5, 0.5).ix1 - fast.CellNodeWindow(0.5, 0.5).ix0, 5000);
  for (double b : {-100.0, 0.0, 10.0}) {
    const double expected = literal.Volume(0.5, 0.5, b);
    EXPECT_GT(expected, 0.0);
    EXPECT_EQ(fast.TopographyVolume(0.5, 0.5, b), expected) << b;
  }
}

// The land test against the literal scan of the window.
TEST(CellHasLand, FastMatchesLiteral) {
  std::mt19937 rng(7);
  // About one cell in three has a node of land; blank nodes are everywhere.
  std::uniform_int_distribution<int> pick(0, 9999);
  auto grid = MakeGrid(241, 181, -2.0, -1.5, 1.0 / 60.0, [&](auto, auto) {
    const int p = pick(rng);
    return p == 0 ? 3.0f : p < 30 ? kBlankNode : p < 40 ? 0.0f : -1.0f;
  });
  const GridTopography fast(kEarthRadius, *grid);
  const testing::LiteralTopography literal(kEarthRadius, *grid);
  int land = 0, sea = 0;
  for (double lon : {-2.5, -1.5, -0.5, 0.5, 1.5, 2.5})
    for (double lat : {-1.5, -0.5, 0.5, 1.5}) {
      EXPECT_EQ(fast.CellHasLand(lon, lat), literal.CellHasLand(lon, lat)) << lon << " " << lat;
      land += literal.CellHasLand(lon, lat);
      sea += !literal.CellHasLand(lon, lat);
    }
  EXPECT_GT(land, 0);
  EXPECT_GT(sea, 0);
}

}  // namespace
}  // namespace crustdens
