// The cell grid: which sizes tile the globe, the 1-degree grid as the literals it replaces, and
// cells of other sizes through the layer volume, the node windows and the topography volume.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "geometry/CellGeometry.h"
#include "geometry/CellGrid.h"
#include "geometry/GridTopography.h"
#include "geometry/MemoryGrid.h"

namespace crustdens {
namespace {

TEST(CellGrid, SizesThatTileTheGlobe) {
  struct Case {
    double size;
    std::int64_t columns;  // 0: refused
  };
  const Case cases[] = {
      {1.0, 360},
      {2.0, 180},
      {0.5, 720},
      {0.25, 1440},
      {0.1, 3600},
      {5.0, 72},
      {180.0, 2},
      {1.0 / 60, 21600},
      {0.0833333333333, 4320},
      {0.0, 0},
      {-1.0, 0},
      {0.7, 0},
      {7.0, 0},
      {360.0, 0},
      {120.0, 0},
      {1.0 / 61, 0},
      {0.008333333333, 0},
      {0.50001, 0},
      {NAN, 0},
      {INFINITY, 0},
      // Within a millionth of a degree of 360 / n: taken as 360 / n.
      {0.016667, 21600},
      {0.0833333, 4320},
      {0.3333333, 1080},
      {0.333335, 0},
  };
  for (const Case& c : cases) {
    const auto grid = CellGrid::OfSize(c.size);
    EXPECT_EQ(grid.has_value(), c.columns > 0) << c.size;
    if (!grid) continue;
    EXPECT_EQ(grid->Columns(), c.columns) << c.size;
    EXPECT_EQ(grid->Rows(), c.columns / 2) << c.size;
    EXPECT_EQ(grid->Size(), 360.0 / static_cast<double>(c.columns)) << c.size;
  }
  // A size typed in decimals is kept as typed.
  for (double size : {0.1, 0.25, 0.5, 2.0, 0.2}) EXPECT_EQ(CellGrid::OfSize(size)->Size(), size);
}

TEST(CellGrid, SizesAsTyped) {
  struct Case {
    const char* text;
    double size;  // NaN: not a size
  } cases[] = {
      {"1", 1.0},   {"+1", 1.0},  {"0.25", 0.25}, {"1e-1", 0.1}, {"1/60", 1.0 / 60}, {"+1/12", 1.0 / 12},
      {"2/1", 2.0}, {"1/0", NAN}, {"1/", NAN},    {"/60", NAN},  {"1/2/3", NAN},     {"", NAN},
      {"++1", NAN}, {" 1", NAN},  {"1 ", NAN},    {"one", NAN},  {"0x1p-2", NAN},    {"1,5", NAN},
  };
  for (const Case& c : cases) {
    const std::optional<double> size = CellGrid::ParseSize(c.text);
    EXPECT_EQ(size.has_value(), !std::isnan(c.size)) << c.text;
    if (size && !std::isnan(c.size)) {
      EXPECT_EQ(*size, c.size) << c.text;
    }
  }
}

TEST(CellGrid, OneWrittenCellsAreTheLiteralsBitForBit) {
  const CellGrid one;
  EXPECT_EQ(one, *CellGrid::OfSize(1.0));
  EXPECT_EQ(one.Name(), "1 x 1 degree");
  for (double c : {-179.5, -0.5, 0.5, 10.5, 89.5, 359.5, 1e-300, 0.1}) {
    const CellEdges e = one.Edges(c, c);
    EXPECT_EQ(e.west, c - 0.5);
    EXPECT_EQ(e.east, c + 0.5);
    EXPECT_EQ(e.south, c - 0.5);
    EXPECT_EQ(e.north, c + 0.5);
  }
  for (std::int64_t i : {0, 1, 179, 359})
    EXPECT_EQ(one.Centre(-180.0, i), -180.0 + 0.5 + static_cast<double>(i));
}

TEST(CellGrid, CentresAndIndexesRoundTrip) {
  for (double size : {2.0, 1.0, 0.5, 0.25, 0.1, 1.0 / 12}) {
    const CellGrid grid = *CellGrid::OfSize(size);
    for (std::int64_t i = 0; i < grid.Rows(); i += 7) {
      const double centre = grid.Centre(-90.0, i);
      EXPECT_EQ(grid.CentreIndex(centre, -90.0), i) << size;
      EXPECT_EQ(grid.IndexOf(centre, -90.0), i) << size;
      // A point a third of a cell off the centre is no centre.
      EXPECT_FALSE(grid.CentreIndex(centre + size / 3.0, -90.0).has_value()) << size;
    }
  }
  EXPECT_EQ(CellGrid().CentreIndex(-179.5, 0.0), -180);
  EXPECT_FALSE(CellGrid().CentreIndex(NAN, 0.0).has_value());
}

const CellGeometry kOneDegree(kEarthRadius);
const CellGeometry kTwoDegrees(kEarthRadius, *CellGrid::OfSize(2.0));

// The spherical shell between radii r1 < r2 over a cell: (r2^3 - r1^3) / 3 (lon2 - lon1)
// (sin lat2 - sin lat1), angles in radians.
double Shell(double west, double east, double south, double north, double top, double bottom) {
  const double rad = std::numbers::pi / 180.0;
  const double r2 = kEarthRadius + top, r1 = kEarthRadius + bottom;
  return (r2 * r2 * r2 - r1 * r1 * r1) / 3.0 * (east - west) * rad *
         (std::sin(north * rad) - std::sin(south * rad));
}

// The four 1-degree cells of the 2-degree cell centred at (lon, lat), summed.
double SumOfQuarters(double lon, double lat, const std::function<double(double, double)>& volume) {
  double sum = 0.0;
  for (double dlat : {-0.5, 0.5})
    for (double dlon : {-0.5, 0.5}) sum += volume(lon + dlon, lat + dlat);
  return sum;
}

TEST(CellSize, LayerVolumeOfATwoDegreeCellSagsFourTimesAsFarBelowTheShell) {
  // The flat faces between a cell's corners cut below the sphere by the square of the cell's
  // size: against the closed-form shell the 2-degree cell loses four times what its quarters
  // lose, so it is close to their sum (a few 1e-4 of it) and never equal.
  for (double lat : {1.0, 45.0, 75.0}) {
    const double lon = 11.0, top = 500.0, thickness = 30000.0;
    const double two = kTwoDegrees.CellLayerVolume(lon, lat, top, thickness);
    const double quarters = SumOfQuarters(
        lon, lat, [&](double x, double y) { return kOneDegree.CellLayerVolume(x, y, top, thickness); });
    const double shell = Shell(lon - 1.0, lon + 1.0, lat - 1.0, lat + 1.0, top, top - thickness);
    const double relative = (quarters - two) / quarters;
    EXPECT_GT(relative, 2e-4) << lat;
    EXPECT_LT(relative, 6e-4) << lat;
    EXPECT_LT(two, quarters);
    EXPECT_LT(quarters, shell);
    EXPECT_NEAR((shell - two) / (shell - quarters), 4.0, 0.01) << lat;
  }
}

TEST(CellSize, TopographyOfATwoDegreeCellIsTheSumOverItsFourOneWrittenCells) {
  // Nodes every 0.125 degrees from (9, 43): every cell edge lies on a node, so the 2-degree cell
  // sums the very squares its four quarters sum. The relief rises through the boundaries, so
  // whole, cut and submerged triangles all take part.
  auto grid = MakeGrid(41, 41, 9.0, 43.0, 0.125, [](std::uint32_t ix, std::uint32_t iy) {
    return static_cast<float>(900.0 * std::sin(0.37 * ix) + 40.0 * iy - 300.0);
  });
  const GridTopography one(kEarthRadius, *grid);
  const GridTopography two(kEarthRadius, *grid, *CellGrid::OfSize(2.0));
  const NodeWindow w = two.CellNodeWindow(11.0, 45.0);
  EXPECT_EQ(w.ix1 - w.ix0, 16);
  EXPECT_EQ(w.iy1 - w.iy0, 16);
  for (double b : {-1000.0, 0.0, 350.0, 1200.0}) {
    const double whole = two.TopographyVolume(11.0, 45.0, b);
    const double quarters =
        SumOfQuarters(11.0, 45.0, [&](double x, double y) { return one.TopographyVolume(x, y, b); });
    ASSERT_GT(quarters, 0.0) << b;
    EXPECT_NEAR(whole, quarters, 1e-12 * quarters) << b;
  }
}

TEST(CellSize, NodeWindowsAndCoverageFollowTheCellSize) {
  // A regional grid of nodes from 10 to 20 and 40 to 50, every 0.25 degrees.
  const GridLattice regional{41, 41, 10, 40, 0.25, 0.25};
  struct Case {
    double size, lon, lat;
    bool covered;
    std::int64_t squares;  // along each axis
  };
  const Case cases[] = {
      {2.0, 11.0, 41.0, true, 8},   {2.0, 10.0, 45.0, false, 8},   {0.5, 10.25, 40.25, true, 2},
      {0.5, 19.75, 49.75, true, 2}, {0.5, 20.25, 45.25, false, 2}, {0.25, 15.125, 45.125, true, 1},
  };
  // (The cell at 20.25 lies half on the strip beyond the last column that the grid's surface
  // covers: it keeps that half, and counts as beyond the grid.)
  for (const Case& c : cases) {
    const CellWindows windows(regional, *CellGrid::OfSize(c.size));
    EXPECT_EQ(windows.CoversCell(c.lon, c.lat), c.covered) << c.size << " " << c.lon;
    const NodeWindow w = windows.Window(c.lon, c.lat).squares;
    EXPECT_EQ(w.iy1 - w.iy0, c.squares) << c.size << " " << c.lon;
  }
  // On a periodic grid the last 2-degree cell before the seam closes its squares with the
  // nodes of the first column.
  const CellWindows global(GridLattice{1440, 721, -180, -90, 0.25, 0.25}, *CellGrid::OfSize(2.0));
  const NodeWindow seam = global.Window(179.0, 1.0).squares;
  EXPECT_EQ(seam.ix0, 1432);
  EXPECT_EQ(seam.ix1, 1440);
  EXPECT_EQ(global.Column(seam.ix1), 0);
  EXPECT_GE(global.WindowColumns(), seam.ix1 + 1);
}

}  // namespace
}  // namespace crustdens
