// One small surface stored in every grid format by GDAL, GMT and the Geosoft fixture writer
// (recipe: tests/data/make-binary-fixtures.sh) must load to the same nodes, extent and statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GridFileBytes.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

// The surface of the fixtures, with its one blank node at x = 13, y = 1.
constexpr std::uint32_t kColumns = 7, kRows = 5;
constexpr double kX0 = 10.0, kY0 = -2.0;
double Surface(double x, double y) { return 100.0 * x - 37.5 * y + 0.25 * x * y; }
bool IsHole(std::uint32_t ix, std::uint32_t iy) { return ix == 3 && iy == 3; }

std::string Fixture(const char* name) { return std::string(CRUSTDENS_TEST_DATA) + "/surface/" + name; }

struct Format {
  const char* file;
  std::int32_t formatCode;
};

void ExpectTheSurface(const Format& f) {
  SCOPED_TRACE(f.file);
  test::MessageLog log;
  GridImport grid(log.Sink());
  ASSERT_TRUE(grid.LoadGrid(Fixture(f.file)));
  EXPECT_TRUE(log.texts.empty());
  EXPECT_EQ(grid.formatCode, f.formatCode);
  ASSERT_TRUE(grid.inMemory);
  ASSERT_EQ(grid.nx, kColumns);
  ASSERT_EQ(grid.ny, kRows);
  EXPECT_EQ(grid.xmin, kX0);
  EXPECT_EQ(grid.xmax, kX0 + 6);
  EXPECT_EQ(grid.ymin, kY0);
  EXPECT_EQ(grid.ymax, kY0 + 4);
  EXPECT_EQ(grid.dx, 1.0);
  EXPECT_EQ(grid.dy, 1.0);
  EXPECT_EQ(grid.blankCount, 1u);
  std::vector<double> values;
  for (std::uint32_t iy = 0; iy < kRows; ++iy) {
    for (std::uint32_t ix = 0; ix < kColumns; ++ix) {
      const double z = Surface(kX0 + ix, kY0 + iy);
      EXPECT_EQ(grid.Node(ix, iy), IsHole(ix, iy) ? kBlankNode : static_cast<float>(z)) << ix << "," << iy;
      if (!IsHole(ix, iy)) values.push_back(z);
    }
  }
  EXPECT_EQ(grid.zmin, 930.0);
  EXPECT_EQ(grid.zmax, 1667.0);
  // Two-pass oracle; every sum here is exact in double, so the readers' one-pass sums agree to the
  // last bits whatever their order.
  double mean = 0;
  for (double v : values) mean += v / values.size();
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  EXPECT_NEAR(grid.zmean, mean, 1e-12 * mean);
  const double stddev = std::sqrt(squares / (values.size() - 1));
  EXPECT_NEAR(grid.zstddev, stddev, 1e-12 * stddev);
}

TEST(CrossFormat, BinaryFormatsLoadTheSameSurface) {
  for (const Format& f :
       {Format{"surface_gdal.s6.grd", kFormatSurfer6}, Format{"surface_gmt.s6.grd", kFormatSurfer6},
        Format{"surface_gdal.s7.grd", kFormatSurfer7}, Format{"surface_rows.geosoft.grd", kFormatGeosoft},
        Format{"surface_columns.geosoft.grd", kFormatGeosoft}}) {
    ExpectTheSurface(f);
  }
}

// GDAL's ESRI grid names the outer corner of the lower-left cell (xllcorner), GMT's the node
// (xllcenter): both place the first node where the Surfer grid does.
TEST(CrossFormat, TextFormatsLoadTheSameSurface) {
  for (const Format& f :
       {Format{"surface_gdal.dsaa.grd", kFormatSurferAscii}, Format{"surface_gmt.asc", kFormatEsriAscii},
        Format{"surface_gdal.asc", kFormatEsriAscii}}) {
    ExpectTheSurface(f);
  }
}

}  // namespace
}  // namespace crustdens
