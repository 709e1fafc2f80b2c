// The land test and the topography volume: closed forms, the layer volume of flat grids, the
// clipping cases, and the fast implementation against the literal one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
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

  // With nodes only from 0 to 0.75 the grid's surface reaches 0.875: 3.5 x 3.5 squares of the
  // cell, about 49/64 of the layer (9/16, 6.9558e12, when the strip beyond the last nodes was
  // left out).
  auto corner = MakeGrid(4, 4, 0.0, 0.0, 0.25, [](auto, auto) { return 1000.0f; });
  const double part = GridTopography(kEarthRadius, *corner).TopographyVolume(0.5, 0.5, 0.0);
  EXPECT_NEAR(part / layer, 49.0 / 64.0, 1e-3);
  EXPECT_GT(FiveDigits(part), 6.9558e12);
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

// A corner moved through the boundary changes the volume continuously: with the corner 1 mm
// below b, exactly at b and 1 mm above, the three volumes agree, whichever corner it is and
// whichever of the others lies above. Both the fast path's triangle and the literal one.
TEST(ClippedTriangleVolume, CornerThroughTheBoundaryIsContinuous) {
  const CellGeometry g(kEarthRadius);
  const double b = 12.0, d = 1.0 / 60;
  const double positions[3][2] = {{0.0, 0.0}, {0.0, d}, {d, 0.0}};
  auto volume = [&](const double(&e)[3], bool literal) {
    CellPoint s[3], bp[3];
    for (int k = 0; k < 3; ++k) {
      s[k] = {positions[k][0], positions[k][1], 0, e[k]};
      g.GeoToCartesian(e[k], b, s[k], bp[k]);
    }
    return literal ? testing::LiteralTopography::Clipped(kEarthRadius + b, b, s, bp)
                   : ClippedTriangleVolume(kEarthRadius + b, b, s, bp);
  };
  for (int z = 0; z < 3; ++z) {
    for (bool nextAbove : {true, false}) {
      for (bool literal : {false, true}) {
        double e[3];
        e[(z + 1) % 3] = b + (nextAbove ? 3000.0 : -2000.0);
        e[(z + 2) % 3] = b + (nextAbove ? -2000.0 : 3000.0);
        double v[3];
        for (int step = 0; step < 3; ++step) {
          e[z] = b + (step - 1) * 1e-3;
          v[step] = volume(e, literal);
        }
        const std::string where = "corner " + std::to_string(z) +
                                  (nextAbove ? " next above" : " next below") +
                                  (literal ? " literal" : " fast");
        EXPECT_GT(v[1], 0.0) << where;
        EXPECT_NEAR(v[0], v[1], 1e-6 * v[1]) << where;
        EXPECT_NEAR(v[2], v[1], 1e-6 * v[1]) << where;
      }
    }
  }
  // The other ways of a corner at b: the others both above give the whole triangle, both below
  // nothing.
  for (bool literal : {false, true}) {
    const double whole[3] = {b, b + 3000.0, b + 2000.0}, none[3] = {b, b - 3000.0, b - 2000.0};
    const double nudged[3] = {b + 1e-3, b + 3000.0, b + 2000.0};
    EXPECT_NEAR(volume(whole, literal), volume(nudged, literal), 1e-6 * volume(nudged, literal));
    EXPECT_EQ(volume(none, literal), 0.0);
  }
}

// Relief in whole metres and a boundary at sea level put many nodes exactly at b. The fast
// volume still gives the literal one's to rounding, and a cell's volume lies between those of the same
// relief with its zero nodes moved 1 mm down and 1 mm up (before the zero nodes were mended
// their triangles fell out, some 6 % of the volume).
TEST(TopographyVolume, WholeMetreReliefAtSeaLevel) {
  std::mt19937 rng(16);
  std::uniform_int_distribution<int> metres(-3, 3);
  const double d = 1.0 / 60.0;
  std::vector<float> nodes(241 * 181);
  for (float& node : nodes) node = static_cast<float>(metres(rng));
  auto relief = [&](float zeroAt) {
    return MakeGrid(241, 181, -2.0, -1.5, d, [&](auto ix, auto iy) {
      const float v = nodes[ix * 181 + iy];
      return v == 0.0f ? zeroAt : v;
    });
  };
  auto grid = relief(0.0f), lowered = relief(-1e-3f), raised = relief(1e-3f);
  const GridTopography fast(kEarthRadius, *grid);
  const testing::LiteralTopography literal(kEarthRadius, *grid);
  for (double lon : {-1.5, -0.5, 0.5, 1.5}) {
    for (double lat : {-1.0, 0.0, 1.0}) {
      const double expected = literal.Volume(lon, lat, 0.0);
      EXPECT_GT(expected, 0.0);
      EXPECT_TRUE(testing::SameVolume(fast.TopographyVolume(lon, lat, 0.0), expected)) << lon << " " << lat;
      const double below = GridTopography(kEarthRadius, *lowered).TopographyVolume(lon, lat, 0.0);
      const double above = GridTopography(kEarthRadius, *raised).TopographyVolume(lon, lat, 0.0);
      EXPECT_LE(below, expected * (1 + 1e-12)) << lon << " " << lat;
      EXPECT_GE(above, expected * (1 - 1e-12)) << lon << " " << lat;
      // 1 mm of 1.5 m on a seventh of the nodes.
      EXPECT_NEAR(above, below, 2e-3 * expected) << lon << " " << lat;
    }
  }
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
  // Nodes on a 0.25-degree grid from 0 to 2 degrees; the cell (0.5, 0.5) holds nodes 0..4, node 4
  // on its east and north edges, and the surface over it rises above 0 where one of them does.
  // Node 5 lies outside: the cell's edge sees only the sea of node 4.
  struct Case {
    std::uint32_t ix, iy;
    float value;
    bool land;
  } cases[] = {
      {1, 1, 0.0f, false}, {1, 1, 0.5f, true},  {0, 0, 1.0f, true},        {3, 3, 1.0f, true},
      {4, 1, 1.0f, true},  {1, 4, 1.0f, true},  {4, 4, 1.0f, true},        {5, 1, 1.0f, false},
      {1, 5, 1.0f, false}, {5, 5, 1.0f, false}, {2, 2, kBlankNode, false}, {2, 2, std::nanf(""), false},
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
  for (auto [lon, lat] : {std::pair{5.5, 11.5}, {15.5, 11.5}, {11.5, 5.5}, {11.5, 15.5}, {13.5, 11.5}}) {
    EXPECT_TRUE(topo.CellNodeWindow(lon, lat).Empty()) << lon << " " << lat;
    EXPECT_FALSE(topo.CellHasLand(lon, lat));
    EXPECT_EQ(topo.TopographyVolume(lon, lat, 0.0), 0.0);
  }
  // A cell overlapping the grid's east edge keeps the part the grid covers, the strip half a
  // spacing beyond the last nodes included.
  for (double lon : {11.5, 12.5}) {
    EXPECT_FALSE(topo.CellNodeWindow(lon, 11.5).Empty()) << lon;
    EXPECT_GT(topo.TopographyVolume(lon, 11.5, 0.0), 0.0) << lon;
    EXPECT_TRUE(topo.CellHasLand(lon, 11.5)) << lon;
  }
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
          EXPECT_TRUE(testing::SameVolume(actual, expected, fast.CellWindowOf(lon, lat).Clipped()))
              << "not bit for bit: " << d << " " << lon << " " << lat << " " << b;
          nonzero += expected > 0.0;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(nonzero, compared / 2);  // the cases cut through real relief, not empty cells
}

// Grids so fine that a cell's row of nodes does not fit the fast volume's tile (5000 nodes a
// degree) take another path to the nodes; the cells reach past the last of the 12 rows, so their
// north squares are clipped.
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
    EXPECT_TRUE(testing::SameVolume(fast.TopographyVolume(0.5, 0.5, b), expected, true)) << b;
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

// Global grids wrap in longitude: the same relief as -180..180 with a repeated last column and as
// 0..360 without one gives every cell the same nodes (volumes equal but for the rounding of the
// corners' directions), as do two pixel-registered copies (-179.875.. and 0.125..); the literal
// window agrees with the fast one everywhere, the seam included.
TEST(TopographyVolume, GlobalGridsWrapInLongitude) {
  const double d = 0.25;
  auto relief = [](double lon, double lat) {
    const double rad = std::numbers::pi / 180.0;
    if (lon >= 180.0) lon -= 360.0;  // the same bits for the same place
    return static_cast<float>(900.0 * std::sin(3 * lon * rad) * std::cos(2 * lat * rad) +
                              200.0 * std::sin(lat * rad));
  };
  struct Copy {
    double xmin;
    std::uint32_t nx;
  };
  auto make = [&](Copy c) {
    return MakeGrid(c.nx, 721, c.xmin, -90.0, d,
                    [&](auto ix, auto iy) { return relief(c.xmin + ix * d, -90.0 + iy * d); });
  };
  for (auto [first, second] :
       {std::pair{Copy{-180.0, 1441}, Copy{0.0, 1440}}, {Copy{-179.875, 1440}, Copy{0.125, 1440}}}) {
    auto a = make(first), b = make(second);
    const GridTopography fastA(kEarthRadius, *a), fastB(kEarthRadius, *b);
    const testing::LiteralTopography literalA(kEarthRadius, *a), literalB(kEarthRadius, *b);
    int compared = 0;
    for (double lon : {-179.5, -120.5, -0.5, 0.5, 90.5, 179.5, 180.5, 359.5}) {
      for (double lat : {-89.5, -30.5, 0.5, 45.5, 89.5}) {
        for (double level : {-300.0, 0.0}) {
          const double va = fastA.TopographyVolume(lon, lat, level);
          EXPECT_TRUE(testing::SameVolume(va, literalA.Volume(lon, lat, level),
                                          fastA.CellWindowOf(lon, lat).Clipped()))
              << first.xmin << " " << lon << " " << lat;
          EXPECT_TRUE(testing::SameVolume(fastB.TopographyVolume(lon, lat, level),
                                          literalB.Volume(lon, lat, level),
                                          fastB.CellWindowOf(lon, lat).Clipped()))
              << second.xmin << " " << lon << " " << lat;
          // The corners' directions differ in the last bits (cos 59 degrees is not cos 419 degrees
          // to the bit), and a crossing on a gently sloping edge moves by up to some 1e-8 of the
          // edge for that.
          EXPECT_NEAR(fastB.TopographyVolume(lon, lat, level), va, 1e-6 * va) << lon << " " << lat;
          EXPECT_EQ(fastA.CellHasLand(lon, lat), fastB.CellHasLand(lon, lat)) << lon << " " << lat;
          compared += va > 0.0;
        }
      }
    }
    EXPECT_GT(compared, 40);
  }
}

// On a pixel-registered global grid the cell at -179.5 takes the squares across the seam: the east
// half of the square from 179.875, three whole ones and the west half of a fifth, as every other
// cell does, so a flat relief gives it the volume of the cell at 0.5.
TEST(CellNodeWindow, PixelRegisteredGridCrossesTheSeam) {
  auto grid = MakeGrid(1440, 720, -179.875, -89.875, 0.25, [](auto, auto) { return 1000.0f; });
  const GridTopography topo(kEarthRadius, *grid);
  const NodeWindow w = topo.CellNodeWindow(-179.5, 0.5);
  EXPECT_EQ(w.ix0, 1439);
  EXPECT_EQ(w.ix1, 1444);
  const double seam = topo.TopographyVolume(-179.5, 0.5, 0.0);
  const double inner = topo.TopographyVolume(0.5, 0.5, 0.0);
  EXPECT_NEAR(seam, inner, 1e-10 * inner);
  EXPECT_NEAR(topo.TopographyVolume(180.5, 0.5, 0.0), inner, 1e-10 * inner);
}

// Which grids wrap, and which cells a grid covers: the node extent widened by half a spacing.
TEST(CellWindows, PeriodicGridsAndCoveredCells) {
  struct Case {
    const char* what;
    GridLattice lattice;
    bool periodic;
    std::int64_t period;
  } cases[] = {
      {"gridline -180..180", {1441, 721, -180, -90, 0.25, 0.25}, true, 1440},
      {"0..360 without the repeated column", {1440, 721, 0, -90, 0.25, 0.25}, true, 1440},
      {"pixel-registered", {1440, 720, -179.875, -89.875, 0.25, 0.25}, true, 1440},
      {"spacing stored as 0.3333333, 20..380", {1081, 541, 20, -90, 0.3333333, 0.3333333}, true, 1080},
      {"-180..179.75", {1440, 721, -180, -90, 0.25, 0.25}, true, 1440},
      {"two columns short", {1439, 721, -180, -90, 0.25, 0.25}, false, 0},
      {"rows beyond a pole", {1441, 725, -180, -90.5, 0.25, 0.25}, false, 0},
      {"regional", {41, 41, 10, 40, 0.25, 0.25}, false, 0},
  };
  for (const Case& c : cases) {
    const CellWindows windows(c.lattice);
    EXPECT_EQ(windows.Periodic(), c.periodic) << c.what;
    EXPECT_EQ(windows.Period(), c.period) << c.what;
    if (c.periodic) {
      for (double lon : {-179.5, 0.5, 179.5, 359.5, -359.5})
        EXPECT_TRUE(windows.CoversCell(lon, 0.5)) << c.what;
    }
  }
  // A regional grid of nodes over 10..20 and 40..50 stands for 9.875..20.125 and 39.875..50.125.
  const CellWindows regional(GridLattice{41, 41, 10, 40, 0.25, 0.25});
  struct Cell {
    double lon, lat;
    bool covered;
  } cells[] = {{10.5, 40.5, true},  {19.5, 49.5, true},  {9.5, 45.5, false},   {20.5, 45.5, false},
               {15.5, 39.5, false}, {15.5, 50.5, false}, {-170.5, 45.5, false}};
  for (const Cell& c : cells)
    EXPECT_EQ(regional.CoversCell(c.lon, c.lat), c.covered) << c.lon << " " << c.lat;
  // A pixel-registered regional grid (nodes 10.125..19.875) stands for exactly 10..20.
  const CellWindows pixel(GridLattice{40, 40, 10.125, 40.125, 0.25, 0.25});
  EXPECT_TRUE(pixel.CoversCell(10.5, 40.5));
  EXPECT_TRUE(pixel.CoversCell(19.5, 49.5));
  EXPECT_FALSE(pixel.CoversCell(20.5, 45.5));
  // A global grid's rows reach the poles: polar cells are covered.
  const CellWindows global(GridLattice{1441, 721, -180, -90, 0.25, 0.25});
  EXPECT_TRUE(global.CoversCell(0.5, 89.5));
  EXPECT_TRUE(global.CoversCell(0.5, -89.5));
}

}  // namespace
}  // namespace crustdens
