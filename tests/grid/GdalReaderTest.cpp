// The GDAL reader: one small surface written by GMT and GDAL in several formats and both
// registrations loads with the same nodes at the same positions; refused rasters; the real
// relief files beside the project.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MessageLog.h"
#include "TestFiles.h"
#include "base/Messages.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

using test::MessageLog;

std::string Fixture(const char* name) { return std::string(CRUSTDENS_TEST_DATA) + "/gdal/" + name; }
std::string Shared(const char* name) { return std::string(CRUSTDENS_SHARED_DATA) + "/" + name; }

// The surface of tests/data/gdal/make-fixtures.sh: nodes x = 10..14, y = 40..42 (step 0.5),
// z = 100 x + 10 y - 1500, with no node at (12, 41).
constexpr std::uint32_t kSurfaceNx = 5, kSurfaceNy = 5;
bool SurfaceHole(std::uint32_t ix, std::uint32_t iy) { return ix == 2 && iy == 2; }
double SurfaceZ(std::uint32_t ix, std::uint32_t iy) {
  return 100.0 * (10 + ix) + 10.0 * (40 + 0.5 * iy) - 1500.0;
}

void ExpectSurface(const GridImport& grid, const std::string& driver) {
  EXPECT_EQ(grid.formatCode, kFormatGdal);
  EXPECT_EQ(grid.gdalDriver, driver);
  ASSERT_TRUE(grid.inMemory);
  ASSERT_EQ(grid.nx, kSurfaceNx);
  ASSERT_EQ(grid.ny, kSurfaceNy);
  EXPECT_DOUBLE_EQ(grid.xmin, 10.0);
  EXPECT_DOUBLE_EQ(grid.xmax, 14.0);
  EXPECT_DOUBLE_EQ(grid.dx, 1.0);
  EXPECT_DOUBLE_EQ(grid.ymin, 40.0);
  EXPECT_DOUBLE_EQ(grid.ymax, 42.0);
  EXPECT_DOUBLE_EQ(grid.dy, 0.5);
  // The statistics, computed here the slow way from the closed formula.
  double n = 0, sum = 0, sq = 0;
  for (std::uint32_t ix = 0; ix < kSurfaceNx; ++ix) {
    for (std::uint32_t iy = 0; iy < kSurfaceNy; ++iy) {
      if (SurfaceHole(ix, iy)) {
        EXPECT_EQ(grid.Node(ix, iy), kBlankNode);
        continue;
      }
      EXPECT_EQ(grid.Node(ix, iy), static_cast<float>(SurfaceZ(ix, iy))) << ix << "," << iy;
      n += 1;
      sum += SurfaceZ(ix, iy);
      sq += SurfaceZ(ix, iy) * SurfaceZ(ix, iy);
    }
  }
  const double mean = sum / n;
  const double variance = (sq - n * mean * mean) / (n - 1);
  EXPECT_EQ(grid.blankCount, 1u);
  EXPECT_EQ(grid.zmin, -100.0);
  EXPECT_EQ(grid.zmax, 320.0);
  EXPECT_EQ(grid.zrange, 420.0);
  EXPECT_NEAR(grid.zmean, mean, 1e-12 * std::fabs(mean));
  EXPECT_NEAR(grid.zstddev, std::sqrt(variance), 1e-12 * std::sqrt(variance));
}

TEST(GdalReader, OneSurfaceInEveryFormatAndRegistration) {
  struct Case {
    const char* file;
    const char* driver;
  } cases[] = {
      {"surface_gmt.nc", "netCDF"},       // GMT, gridline registration
      {"surface_pixel.nc", "netCDF"},     // GMT, pixel registration
      {"surface_packed.nc", "netCDF"},    // GMT, 16-bit with scale, offset and a fill value
      {"surface_gdal.nc", "netCDF"},      // GDAL, netCDF-3
      {"surface_gdal_nc4.nc", "netCDF"},  // GDAL, netCDF-4
      {"surface_area.tif", "GTiff"},      // GDAL, pixel is area
      {"surface_point.tif", "GTiff"},     // GDAL, pixel is point
      {"surface_gmt_i16.tif", "GTiff"},   // GMT through GDAL, 16-bit with no-data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MessageLog messages;
    GridImport grid(messages.Sink());
    ASSERT_TRUE(grid.LoadGrid(Fixture(c.file)));
    ExpectSurface(grid, c.driver);
    EXPECT_TRUE(messages.texts.empty());
  }
}

TEST(GdalReader, PointRastersKeepTheirNodesWhateverTheEnvironmentSays) {
  // With this option GDAL would hand out the point itself as the corner of a pixel-is-point
  // GeoTIFF; the reader must not be fooled by a user's environment.
  CPLSetConfigOption("GTIFF_POINT_GEO_IGNORE", "YES");
  GridImport grid;
  const bool loaded = grid.LoadGrid(Fixture("surface_point.tif"));
  CPLSetConfigOption("GTIFF_POINT_GEO_IGNORE", nullptr);
  ASSERT_TRUE(loaded);
  ExpectSurface(grid, "GTiff");
}

// Writes the surface as a GeoTIFF through GDAL with the given geotransform, rows in file order
// from the top of the geotransform.
std::string WriteSurfaceTiff(const std::string& name, const double gt[6], bool georeferenced) {
  GDALAllRegister();
  const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/" + name;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDatasetUniquePtr ds(driver->Create(path.c_str(), kSurfaceNx, kSurfaceNy, 1, GDT_Float32, nullptr));
  if (georeferenced) ds->SetGeoTransform(const_cast<double*>(gt));
  GDALRasterBand* band = ds->GetRasterBand(1);
  band->SetNoDataValue(-9999.0);
  for (std::uint32_t row = 0; row < kSurfaceNy; ++row) {
    std::vector<float> line(kSurfaceNx);
    for (std::uint32_t c = 0; c < kSurfaceNx; ++c) {
      const std::uint32_t ix = gt[1] > 0 ? c : kSurfaceNx - 1 - c;
      const std::uint32_t iy = gt[5] > 0 ? row : kSurfaceNy - 1 - row;
      line[c] = SurfaceHole(ix, iy) ? -9999.0f : static_cast<float>(SurfaceZ(ix, iy));
    }
    EXPECT_EQ(band->RasterIO(GF_Write, 0, row, kSurfaceNx, 1, line.data(), kSurfaceNx, 1, GDT_Float32, 0, 0,
                             nullptr),
              CE_None);
  }
  return path;
}

TEST(GdalReader, RowsAndColumnsInEitherDirection) {
  const double southUp[6] = {9.5, 1.0, 0.0, 39.75, 0.0, 0.5};
  const double eastToWest[6] = {14.5, -1.0, 0.0, 42.25, 0.0, -0.5};
  for (const auto& [name, gt] :
       {std::pair{"south_up.tif", southUp}, std::pair{"east_to_west.tif", eastToWest}}) {
    SCOPED_TRACE(name);
    const std::string path = WriteSurfaceTiff(name, gt, true);
    GridImport grid;
    ASSERT_TRUE(grid.LoadGrid(path));
    ExpectSurface(grid, "GTiff");
  }
}

// Nodes and statistics of grids large enough to be read in several strips (the next one read while
// one is converted), in each element type's path: 16-bit integers without scale (exact integer
// sums), the same with a scale (doubles), 32-bit floats. The oracle is written out here: every
// node from the formula, the mean and the standard deviation in two passes in long double.
TEST(GdalReader, LargeGridsInEveryElementPath) {
  struct Case {
    const char* name;
    GDALDataType type;
    double scale;
    const char* driver = "GTiff";
    std::vector<const char*> options = {};
  } cases[] = {{"strips_int16.tif", GDT_Int16, 1.0},
               {"strips_int16_scaled.tif", GDT_Int16, 0.5},
               {"strips_uint16.tif", GDT_UInt16, 1.0},
               {"strips_float32.tif", GDT_Float32, 1.0},
               // Classic netCDF, read straight from the file: rows stored south first (GDAL's
               // default) and north first.
               {"strips_int16.nc", GDT_Int16, 1.0, "netCDF", {"FORMAT=NC"}},
               {"strips_int16_north_first.nc", GDT_Int16, 1.0, "netCDF", {"FORMAT=NC2", "WRITE_BOTTOMUP=NO"}},
               {"strips_float32.nc", GDT_Float32, 1.0, "netCDF", {"FORMAT=NC2"}}};
  constexpr int nx = 3000, ny = 1500;  // 8 MiB strips of 16-bit rows: 1398 rows, so two strips
  constexpr double kNoData = 7;        // the blank elements of every case
  const auto element = [](GDALDataType type, int c, int r) {
    // Values over the whole range of the type, extremes included, and blanks here and there.
    const long long k = (static_cast<long long>(c) * 7919 + static_cast<long long>(r) * 104729) % 65536;
    if (k % 97 == 0) return kNoData;
    if (type == GDT_UInt16) return static_cast<double>(k);
    if (type == GDT_Int16) return static_cast<double>(k - 32768);
    return (static_cast<double>(k) - 30000.5) * 0.25;
  };
  GDALAllRegister();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/" + c.name;
    {
      GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(c.driver);
      std::vector<const char*> options = c.options;
      options.push_back(nullptr);
      GDALDatasetUniquePtr ds(
          driver->Create(path.c_str(), nx, ny, 1, c.type, const_cast<char**>(options.data())));
      double gt[6] = {-15.0, 0.01, 0.0, 15.0, 0.0, -0.01};
      ds->SetGeoTransform(gt);
      GDALRasterBand* band = ds->GetRasterBand(1);
      band->SetNoDataValue(kNoData);
      if (c.scale != 1.0) band->SetScale(c.scale);
      std::vector<double> line(nx);
      for (int r = 0; r < ny; ++r) {
        for (int col = 0; col < nx; ++col) line[col] = element(c.type, col, r);
        ASSERT_EQ(band->RasterIO(GF_Write, 0, r, nx, 1, line.data(), nx, 1, GDT_Float64, 0, 0, nullptr),
                  CE_None);
      }
    }
    GridImport grid;
    ASSERT_TRUE(grid.LoadGrid(path));
    long double n = 0, sum = 0;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    std::uint32_t blanks = 0, wrong = 0;
    for (int r = 0; r < ny; ++r) {
      for (int col = 0; col < nx; ++col) {
        const double raw = element(c.type, col, r);
        // The grid's row 0 is the southern one; the file's row 0 the northern one.
        const float node = grid.Node(static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(ny - 1 - r));
        if (raw == kNoData) {
          ++blanks;
          wrong += node != kBlankNode;
          continue;
        }
        const float expected = static_cast<float>(raw * c.scale);
        wrong += node != expected;
        n += 1;
        sum += expected;
        lo = std::min<double>(lo, expected);
        hi = std::max<double>(hi, expected);
      }
    }
    const long double mean = sum / n;
    long double squares = 0;
    for (int r = 0; r < ny; ++r) {
      for (int col = 0; col < nx; ++col) {
        const double raw = element(c.type, col, r);
        if (raw == kNoData) continue;
        const long double d = static_cast<float>(raw * c.scale) - mean;
        squares += d * d;
      }
    }
    const double stddev = static_cast<double>(std::sqrt(squares / (n - 1)));
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(grid.blankCount, blanks);
    EXPECT_EQ(grid.zmin, lo);
    EXPECT_EQ(grid.zmax, hi);
    EXPECT_NEAR(grid.zmean, static_cast<double>(mean), 1e-12 * std::fabs(static_cast<double>(mean)));
    EXPECT_NEAR(grid.zstddev, stddev, 1e-12 * stddev);
  }
}

TEST(GdalReader, RefusesRastersWithoutUsableLongitudeAndLatitude) {
  const double rotated[6] = {9.5, 1.0, 0.1, 42.25, 0.0, -0.5};
  const double plain[6] = {9.5, 1.0, 0.0, 42.25, 0.0, -0.5};
  struct Case {
    std::string path;
    const char* words;
  } cases[] = {
      {WriteSurfaceTiff("rotated.tif", rotated, true), "is rotated"},
      {WriteSurfaceTiff("no_georef.tif", plain, false), "has no georeferencing"},
      {Fixture("surface_utm.tif"), "projected coordinates (WGS 84 / UTM zone 33N)"},
      {Fixture("surface_two_grids.nc"), "holds 2 grids"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MessageLog messages;
    GridImport grid(messages.Sink());
    EXPECT_FALSE(grid.LoadGrid(c.path));
    EXPECT_EQ(grid.formatCode, kFormatNone);
    EXPECT_FALSE(grid.inMemory);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(c.words), std::string::npos) << messages.texts[0];
    EXPECT_NE(messages.texts[0].find(c.path), std::string::npos) << messages.texts[0];
  }
}

TEST(GdalReader, NodesThatCannotBeReadFailTheLoad) {
  MessageLog messages;
  GridImport grid(messages.Sink());
  const std::string path = Fixture("surface_source_gone.vrt");
  EXPECT_FALSE(grid.LoadGrid(path));
  EXPECT_EQ(grid.formatCode, kFormatNone);
  EXPECT_FALSE(grid.inMemory);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0].rfind("Error by reading grid " + path + ": ", 0), 0u) << messages.texts[0];
  EXPECT_NE(messages.texts[0].find("gone.tif"), std::string::npos) << messages.texts[0];
}

TEST(GdalReader, DeclinesWhatGdalCannotOpenWithoutAMessage) {
  MessageLog messages;
  GridImport grid(messages.Sink());
  EXPECT_FALSE(grid.LoadGrid(Fixture("surface.xyz.missing")));
  EXPECT_EQ(grid.formatCode, kFormatNone);
}

// ---- The real relief files beside the project.

TEST(GdalReaderRealFiles, ReliefGridsLoadWithTheirExtents) {
  CRUSTDENS_REQUIRE_REAL_DATA(CRUSTDENS_SHARED_DATA);
  struct Case {
    const char* file;
    std::uint32_t nx, ny;
    double xmin, xmax, ymin, ymax, spacing;
    double zmin, zmax;  // as the file's documentation gives them, to 0.1 m
    bool holes;
  } cases[] = {
      {"relief/etopo60.cdf", 360, 180, 20.5, 379.5, -89.5, 89.5, 1.0, -7473.2, 5731.1, false},
      // Its coordinates are written with 7 digits: 20' is 0.3333333 there.
      {"relief/etopo20.cdf", 1081, 540, 20.1666667, 20.1666667 + 1080 * 0.3333333, -89.8333333,
       -89.8333333 + 539 * 0.3333333, 0.3333333, -9026.6, 6228.8, false},
      {"relief/earth_relief_20m_holes.grd", 31, 31, 0.0, 10.0, 0.0, 10.0, 1.0 / 3.0, NAN, NAN, true},
      {"relief/static_earth_relief.nc", 8, 14, -54.5, -47.5, -23.5, -10.5, 1.0, NAN, NAN, false},
      {"derived/etopo60_pm180.nc", 360, 180, -179.5, 179.5, -89.5, 89.5, 1.0, -7473.2, 5731.1, false},
      {"derived/etopo20_pm180.nc", 1080, 540, -180 + 1 / 6.0, 180 - 1 / 6.0, -90 + 1 / 6.0, 90 - 1 / 6.0,
       1.0 / 3.0, -9026.6, 6228.8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MessageLog messages;
    GridImport grid(messages.Sink());
    ASSERT_TRUE(grid.LoadGrid(Shared(c.file)));
    EXPECT_EQ(grid.formatCode, kFormatGdal);
    EXPECT_EQ(grid.gdalDriver, "netCDF");
    EXPECT_EQ(grid.nx, c.nx);
    EXPECT_EQ(grid.ny, c.ny);
    EXPECT_NEAR(grid.xmin, c.xmin, 1e-7);
    EXPECT_NEAR(grid.xmax, c.xmax, 1e-6);
    EXPECT_NEAR(grid.ymin, c.ymin, 1e-7);
    EXPECT_NEAR(grid.ymax, c.ymax, 1e-6);
    EXPECT_NEAR(grid.dx, c.spacing, 1e-12);
    EXPECT_NEAR(grid.dy, c.spacing, 1e-12);
    if (!std::isnan(c.zmin)) {
      EXPECT_NEAR(grid.zmin, c.zmin, 0.05);
      EXPECT_NEAR(grid.zmax, c.zmax, 0.05);
    }
    EXPECT_EQ(grid.blankCount > 0, c.holes);
    EXPECT_TRUE(messages.texts.empty());
  }
}

// GDAL reads Surfer grids too; they must still go to their own readers, which come first.
TEST(GdalReaderRealFiles, TheFixedReadersKeepTheirFormats) {
  CRUSTDENS_REQUIRE_REAL_DATA(CRUSTDENS_SHARED_DATA);
  const std::pair<const char*, std::int32_t> cases[] = {
      {"derived/etopo60_surfer6.grd", kFormatSurfer6},
      {"derived/etopo60_surfer7.grd", kFormatSurfer7},
      {"grids/geosoft_binary/om_short.grd", kFormatGeosoft},
  };
  for (const auto& [file, format] : cases) {
    SCOPED_TRACE(file);
    GridImport grid;
    ASSERT_TRUE(grid.LoadGrid(Shared(file)));
    EXPECT_EQ(grid.formatCode, format);
    EXPECT_EQ(grid.gdalDriver, "");
  }
}

// etopo60.asc was written by GDAL from etopo60_pm180.nc: read here with a literal parser, it
// must give every node of the netCDF file, the northern row first.
TEST(GdalReaderRealFiles, GlobalReliefMatchesItsEsriAsciiCopyNodeForNode) {
  CRUSTDENS_REQUIRE_REAL_DATA(CRUSTDENS_SHARED_DATA);
  std::ifstream asc(Shared("derived/etopo60.asc"));
  ASSERT_TRUE(asc);
  std::string key, value;
  for (int i = 0; i < 6; ++i) asc >> key >> value;  // ncols .. NODATA_value
  GridImport grid;
  ASSERT_TRUE(grid.LoadGrid(Shared("derived/etopo60_pm180.nc")));
  ASSERT_EQ(grid.nx, 360u);
  ASSERT_EQ(grid.ny, 180u);
  double sum = 0;
  for (std::uint32_t row = 0; row < 180; ++row) {
    for (std::uint32_t ix = 0; ix < 360; ++ix) {
      ASSERT_TRUE(asc >> value);
      const float expected = std::stof(value);
      ASSERT_EQ(grid.Node(ix, 179 - row), expected) << ix << "," << row;
      sum += expected;
    }
  }
  EXPECT_EQ(grid.blankCount, 0u);
  EXPECT_NEAR(sum / 64800.0, -1895.98, 0.005);  // the plain mean given with the file
  EXPECT_NEAR(grid.zmean, sum / 64800.0, 1e-9);
  // Extremes at the documented cells: min at (151.5E, 44.5N), max at (86.5E, 28.5N).
  EXPECT_NEAR(grid.Node(151 + 180, 44 + 90), -7473.22, 0.005);
  EXPECT_NEAR(grid.Node(86 + 180, 28 + 90), 5731.15, 0.005);
}

}  // namespace
}  // namespace crustdens
