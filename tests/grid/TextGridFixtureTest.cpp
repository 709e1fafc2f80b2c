// The text grid readers on files that GDAL and GMT wrote (tests/data/make-text-fixtures.sh) and
// on the real grids in the shared data folder: geometry and statistics against what gdalinfo
// reports, every node against the slow literal reader.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "MessageLog.h"
#include "TestFiles.h"
#include "grid/LiteralTextGrid.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

using testing::LiteralGrid;
using testing::SameBits;

using test::MessageLog;

// What the slow literal reader needs to know of a file.
struct OracleSetup {
  int headerLines;
  bool hasNoData;
  double noData;
};

bool ReadOracle(const std::string& path, std::int32_t format, const OracleSetup& setup, std::uint32_t nx,
                std::uint32_t ny, LiteralGrid& oracle) {
  return format == kFormatSurferAscii ? testing::ReadLiteralSurfer(path, setup.headerLines, nx, ny, oracle)
                                      : testing::ReadLiteralEsri(path, setup.headerLines, nx, ny,
                                                                 setup.hasNoData, setup.noData, oracle);
}

// Every node bit for bit, the blank count and the statistics against the literal reader.
void ExpectSameAsOracle(const GridImport& grid, const LiteralGrid& oracle) {
  ASSERT_EQ(grid.nx, oracle.nx);
  ASSERT_EQ(grid.ny, oracle.ny);
  std::size_t differing = 0;
  for (std::uint32_t ix = 0; ix < grid.nx; ++ix) {
    for (std::uint32_t iy = 0; iy < grid.ny; ++iy) {
      if (!SameBits(grid.Node(ix, iy), oracle.Node(ix, iy))) {
        if (++differing <= 5)
          ADD_FAILURE() << "node " << ix << "," << iy << ": " << grid.Node(ix, iy) << " vs "
                        << oracle.Node(ix, iy);
      }
    }
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(grid.blankCount, oracle.blanks);
  if (oracle.n > 1.0) {
    EXPECT_NEAR(grid.zmean, oracle.Mean(), 1e-12 * std::fabs(oracle.Mean()));
    EXPECT_NEAR(grid.zstddev, oracle.SampleStdDev(), 1e-12 * oracle.SampleStdDev());
  }
  if (grid.formatCode == kFormatEsriAscii) {
    EXPECT_EQ(grid.zmin, oracle.zmin);
    EXPECT_EQ(grid.zmax, oracle.zmax);
  }
}

// A node as gdallocationinfo -valonly FILE PIXEL LINE reports it (line 0 is the northern row).
struct GdalNode {
  std::uint32_t pixel, line;
  double value;  // NaN: a blank node
};

struct Fixture {
  const char* file;
  std::int32_t format;
  OracleSetup oracle;
  std::uint32_t nx, ny;
  // The first node. gdalinfo gives the origin of the cell corner (-3.25, 44.25 for all five
  // files, pixel size 0.5): Surfer ASCII and xllcenter files name the node itself, half a cell
  // inside; xllcorner files name the corner, half a cell outside the first node.
  double xmin, ymin;
  double dx;
  // gdalinfo -stats FILE: STATISTICS_MINIMUM, _MAXIMUM, _MEAN, _STDDEV (of the population) and
  // _VALID_PERCENT as the count of valid nodes.
  double gdalMin, gdalMax, gdalMean, gdalPopulationStdDev;
  double validNodes;
  std::uint32_t blankCount;
  std::vector<GdalNode> nodes;
};

const double kBlank = std::nan("");

// Recorded with tests/data/make-text-fixtures.sh (GDAL 3.6.2, GMT 6.4.0); the figures are those
// of "gdalinfo -stats FILE" and "gdallocationinfo -valonly FILE PIXEL LINE".
const std::vector<Fixture>& Fixtures() {
  static const std::vector<GdalNode> relief = {
      {0, 0, -2394.25}, {12, 8, 1889.75}, {5, 3, 559.37890625}, {8, 4, kBlank}};
  static const std::vector<Fixture> fixtures = {
      {"relief-gsag.grd",
       kFormatSurferAscii,
       {5, false, 0},
       13,
       9,
       -3.0,
       40.0,
       0.5,
       -2394.25,
       2093.75,
       229.6680155787,
       1388.6911240324,
       116,
       1,
       relief},
      {"relief-gsag-lf.grd",
       kFormatSurferAscii,
       {5, false, 0},
       13,
       9,
       -3.0,
       40.0,
       0.5,
       -2394.25,
       2093.75,
       229.6680155787,
       1388.6911240324,
       116,
       1,
       relief},
      {"relief-aaigrid.asc",
       kFormatEsriAscii,
       {6, true, std::nan("")},
       13,
       9,
       -3.0,
       40.0,
       0.5,
       -2394.25,
       2093.75,
       229.6680155787,
       1388.6911240324,
       116,
       1,
       relief},
      {"relief-gmt.asc",
       kFormatEsriAscii,
       {6, true, -9999.0},
       13,
       9,
       -3.0,
       40.0,
       0.5,
       -2394.25,
       2093.75,
       229.6680155787,
       1388.6911240324,
       116,
       1,
       relief},
      {"relief-aaigrid-int16.asc",
       kFormatEsriAscii,
       {6, true, -32768.0},
       13,
       9,
       -3.0,
       40.0,
       0.5,
       -2394,
       2094,
       227.71794871795,
       1382.8839792023,
       117,
       0,
       {{0, 0, -2394}, {12, 8, 1890}, {5, 3, 559}, {8, 4, 0}}},
  };
  return fixtures;
}

TEST(TextGridFixtures, MatchGdalinfoAndTheLiteralReader) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.file);
    const std::string path = std::string(CRUSTDENS_TEST_DATA) + "/textgrids/" + f.file;
    MessageLog messages;
    GridImport grid(messages.Sink());
    ASSERT_TRUE(grid.LoadGrid(path));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(grid.formatCode, f.format);
    EXPECT_TRUE(grid.inMemory);
    ASSERT_EQ(grid.nx, f.nx);
    ASSERT_EQ(grid.ny, f.ny);
    EXPECT_DOUBLE_EQ(grid.xmin, f.xmin);
    EXPECT_DOUBLE_EQ(grid.ymin, f.ymin);
    EXPECT_DOUBLE_EQ(grid.dx, f.dx);
    EXPECT_DOUBLE_EQ(grid.dy, f.dx);
    EXPECT_DOUBLE_EQ(grid.xmax, f.xmin + (f.nx - 1) * f.dx);
    EXPECT_DOUBLE_EQ(grid.ymax, f.ymin + (f.ny - 1) * f.dx);
    // Surfer ASCII takes zmin and zmax from its header, ESRI from the nodes: both are GDAL's.
    EXPECT_EQ(grid.zmin, f.gdalMin);
    EXPECT_EQ(grid.zmax, f.gdalMax);
    EXPECT_EQ(grid.blankCount, f.blankCount);
    EXPECT_NEAR(grid.zmean, f.gdalMean, 1e-10 * std::fabs(f.gdalMean));
    const double n = f.validNodes;
    EXPECT_NEAR(grid.zstddev, f.gdalPopulationStdDev * std::sqrt(n / (n - 1.0)),
                1e-10 * f.gdalPopulationStdDev);
    for (const GdalNode& node : f.nodes) {
      const float value = grid.Node(node.pixel, f.ny - 1 - node.line);
      if (std::isnan(node.value)) {
        EXPECT_EQ(value, kBlankNode) << node.pixel << "," << node.line;
      } else {
        EXPECT_EQ(value, static_cast<float>(node.value)) << node.pixel << "," << node.line;
      }
    }
    LiteralGrid oracle;
    ASSERT_TRUE(ReadOracle(path, f.format, f.oracle, f.nx, f.ny, oracle));
    ExpectSameAsOracle(grid, oracle);
  }
}

// Real grids written by Surfer-compatible tools, GDAL and landlab, and the ETOPO 1-degree relief
// converted by GDAL (see SOURCES.md in the shared data folder). All load.
struct RealGrid {
  const char* file;
  std::int32_t format;
  OracleSetup oracle;
  std::uint32_t nx, ny;
  double xmin, ymin, dx, dy;
  std::uint32_t blankCount;
};

TEST(RealTextGrids, LoadAndMatchTheLiteralReader) {
  const std::string shared = CRUSTDENS_SHARED_DATA;
  CRUSTDENS_REQUIRE_REAL_DATA(shared);
  const double nan = std::nan("");
  const RealGrid grids[] = {
      {"grids/esri_ascii/4_x_3.asc", kFormatEsriAscii, {6, true, -9999}, 3, 4, 6, 7, 10, 10, 0},
      {"grids/esri_ascii/4_x_3_no_nodata_value.asc", kFormatEsriAscii, {5, false, 0}, 3, 4, 6, 7, 10, 10, 0},
      {"grids/esri_ascii/SRTMGL3_40.09_-105.56_40.21_-105.44.asc",
       kFormatEsriAscii,
       {6, true, 0},
       144,
       144,
       -105.560416666684 + 0.5 * 0.000833333333,
       40.090416666671 + 0.5 * 0.000833333333,
       0.000833333333,
       0.000833333333,
       0},
      {"grids/esri_ascii/gdal_float64.asc",
       kFormatEsriAscii,
       {6, true, -1.234567890123},
       5,
       5,
       440750,
       3750150,
       60,
       60,
       24},
      {"grids/esri_ascii/gdal_nodata_float.asc",
       kFormatEsriAscii,
       {6, true, -99999},
       5,
       5,
       440750,
       3750150,
       60,
       60,
       0},
      {"grids/esri_ascii/gdal_nodata_nan.asc", kFormatEsriAscii, {6, true, nan}, 3, 2, 0.5, 0.5, 1, 1, 1},
      {"grids/esri_ascii/gdal_starting_with_nan.asc",
       kFormatEsriAscii,
       {5, false, 0},
       5,
       5,
       0.5,
       0.5,
       1,
       1,
       24},
      {"grids/esri_ascii/hugo_site.asc", kFormatEsriAscii, {6, true, -9999}, 76, 55, 5, 5, 10, 10, 2028},
      {"grids/esri_ascii/vd2.asc", kFormatEsriAscii, {6, true, -9999}, 5, 9, 0, 0, 100, 100, 3},
      {"grids/surfer_ascii/sample-1-surfer6.grd", kFormatSurferAscii, {5, false, 0}, 4, 3, 0, 0, 10, 10, 1},
      {"grids/surfer_ascii/sample-1-surfer10.grd", kFormatSurferAscii, {5, false, 0}, 4, 3, 0, 0, 10, 10, 1},
      {"grids/surfer_ascii/surfer-6-ascii-tiny.grd",
       kFormatSurferAscii,
       {5, false, 0},
       10,
       10,
       0,
       0,
       1,
       7.0 / 9.0,
       0},
      {"grids/surfer_ascii/surfer-6-ascii.grd",
       kFormatSurferAscii,
       {5, false, 0},
       222,
       182,
       0,
       0,
       5000,
       5000,
       0},
      {"derived/etopo60.asc", kFormatEsriAscii, {6, true, nan}, 360, 180, -179.5, -89.5, 1, 1, 0},
      {"derived/etopo60_surferascii.grd",
       kFormatSurferAscii,
       {5, false, 0},
       360,
       180,
       -179.5,
       -89.5,
       1,
       1,
       0},
  };
  for (const RealGrid& g : grids) {
    SCOPED_TRACE(g.file);
    const std::string path = shared + "/" + g.file;
    MessageLog messages;
    GridImport grid(messages.Sink());
    ASSERT_TRUE(grid.LoadGrid(path));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(grid.formatCode, g.format);
    ASSERT_EQ(grid.nx, g.nx);
    ASSERT_EQ(grid.ny, g.ny);
    EXPECT_DOUBLE_EQ(grid.xmin, g.xmin);
    EXPECT_DOUBLE_EQ(grid.ymin, g.ymin);
    EXPECT_DOUBLE_EQ(grid.dx, g.dx);
    EXPECT_DOUBLE_EQ(grid.dy, g.dy);
    EXPECT_EQ(grid.blankCount, g.blankCount);
    LiteralGrid oracle;
    ASSERT_TRUE(ReadOracle(path, g.format, g.oracle, g.nx, g.ny, oracle));
    ExpectSameAsOracle(grid, oracle);
  }
}

// The ETOPO 1-degree relief: SOURCES.md gives the plain mean of the 64800 cells (-1895.98 m)
// and the extremes (-7473.22 at 151.5E 44.5N, 5731.15 at 86.5E 28.5N), computed there with awk.
TEST(RealTextGrids, Etopo60MatchesTheFiguresOfItsSource) {
  const std::string shared = CRUSTDENS_SHARED_DATA;
  CRUSTDENS_REQUIRE_REAL_DATA(shared);
  for (const char* file : {"derived/etopo60.asc", "derived/etopo60_surferascii.grd"}) {
    SCOPED_TRACE(file);
    GridImport grid;
    ASSERT_TRUE(grid.LoadGrid(shared + "/" + file));
    EXPECT_NEAR(grid.zmean, -1895.98, 0.005);
    EXPECT_NEAR(grid.zmin, -7473.22, 0.005);
    EXPECT_NEAR(grid.zmax, 5731.15, 0.005);
    // Cell centres 151.5E 44.5N and 86.5E 28.5N; the ESRI file puts its first node at the corner
    // value -180, -90, the Surfer file at the centre -179.5, -89.5: the same index either way.
    EXPECT_NEAR(grid.Node(331, 134), -7473.22, 0.005);
    EXPECT_NEAR(grid.Node(266, 118), 5731.15, 0.005);
  }
}

}  // namespace
}  // namespace crustdens
