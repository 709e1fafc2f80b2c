// Real grid files written by other software (../shared/data): the binary readers load them to the
// values GDAL reads from the same files, or decline them for a reason named here.
#include <gdal.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "GridFileBytes.h"
#include "TestFiles.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

std::string Shared(const std::string& relative) {
  return std::string(CRUSTDENS_SHARED_DATA) + "/" + relative;
}

// A raster as GDAL reads it: values[ix + nx * iy] with iy = 0 the southern row, and the node
// positions (GDAL's pixel centres).
struct Reference {
  int nx = 0, ny = 0;
  double xmin = 0, ymin = 0, dx = 0, dy = 0;
  bool hasNoData = false;
  double noData = 0;
  std::vector<double> values;
  double At(std::uint32_t ix, std::uint32_t iy) const {
    return values[ix + static_cast<std::size_t>(nx) * iy];
  }
};

bool ReadWithGdal(const std::string& path, Reference& ref) {
  GDALAllRegister();
  GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
  if (!dataset) return false;
  ref.nx = GDALGetRasterXSize(dataset);
  ref.ny = GDALGetRasterYSize(dataset);
  double gt[6];
  GDALGetGeoTransform(dataset, gt);
  ref.dx = gt[1];
  ref.dy = -gt[5];
  ref.xmin = gt[0] + gt[1] / 2;
  ref.ymin = gt[3] + gt[5] * (ref.ny - 0.5);
  GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
  int has = 0;
  ref.noData = GDALGetRasterNoDataValue(band, &has);
  ref.hasNoData = has != 0;
  std::vector<double> northFirst(static_cast<std::size_t>(ref.nx) * ref.ny);
  const CPLErr err =
      GDALRasterIO(band, GF_Read, 0, 0, ref.nx, ref.ny, northFirst.data(), ref.nx, ref.ny, GDT_Float64, 0, 0);
  GDALClose(dataset);
  ref.values.resize(northFirst.size());
  for (int line = 0; line < ref.ny; ++line) {
    std::copy_n(northFirst.begin() + static_cast<std::ptrdiff_t>(line) * ref.nx, ref.nx,
                ref.values.begin() + static_cast<std::ptrdiff_t>(ref.ny - 1 - line) * ref.nx);
  }
  return err == CE_None;
}

struct Moments {
  double n = 0, mean = 0, stddev = 0;
};
Moments MomentsOf(const std::vector<double>& kept) {
  long double sum = 0;
  for (double v : kept) sum += v;
  const long double mean = sum / kept.size();
  long double squares = 0;
  for (double v : kept) squares += (v - mean) * (v - mean);
  return {static_cast<double>(kept.size()), static_cast<double>(mean),
          static_cast<double>(std::sqrt(squares / (kept.size() - 1)))};
}

struct RealSurferFile {
  const char* path;
  std::int32_t formatCode;
  std::uint32_t nx, ny;
  std::uint32_t blanks;
};

// Surfer files: every node as GDAL reads it (a Surfer 7 blank becomes the blank node; a Surfer 6
// blank keeps its file value), the geometry, and the statistics against a two-pass oracle. The
// one-pass formula loses digits to cancellation when the mean is large against the spread, so the
// standard deviation is held to 1e-11 relative (WDS1 lands at 1.3e-12); the mean to 1e-12.
TEST(RealGridFiles, SurferFilesMatchGdal) {
  CRUSTDENS_REQUIRE_REAL_DATA(CRUSTDENS_SHARED_DATA);
  const RealSurferFile files[] = {
      {"grids/surfer6_binary/sample1.binary.grd", kFormatSurfer6, 4, 3, 1},
      {"grids/surfer6_binary/minimal-2x2-zeros.binary.grd", kFormatSurfer6, 2, 2, 0},
      {"grids/surfer7_binary/sample1.surfer7.grd", kFormatSurfer7, 4, 3, 1},
      {"grids/surfer7_binary/minimal-2x2-zeros.surfer7.grd", kFormatSurfer7, 2, 2, 0},
      {"grids/surfer7_binary/WDS1_Si_TAP_Quant.grd", kFormatSurfer7, 629, 352, 0},
      {"derived/etopo60_surfer6.grd", kFormatSurfer6, 360, 180, 0},
      {"derived/etopo60_surfer7.grd", kFormatSurfer7, 360, 180, 0},
      {"derived/etopo20_surfer6.grd", kFormatSurfer6, 1080, 540, 0},
  };
  for (const RealSurferFile& f : files) {
    SCOPED_TRACE(f.path);
    Reference ref;
    ASSERT_TRUE(ReadWithGdal(Shared(f.path), ref));
    test::MessageLog log;
    GridImport grid(log.Sink());
    ASSERT_TRUE(grid.LoadGrid(Shared(f.path)));
    EXPECT_TRUE(log.texts.empty());
    EXPECT_EQ(grid.formatCode, f.formatCode);
    ASSERT_EQ(grid.nx, f.nx);
    ASSERT_EQ(grid.ny, f.ny);
    ASSERT_EQ(static_cast<int>(grid.nx), ref.nx);
    ASSERT_EQ(static_cast<int>(grid.ny), ref.ny);
    EXPECT_NEAR(grid.xmin, ref.xmin, 1e-9 * std::max(1.0, std::fabs(ref.xmin)));
    EXPECT_NEAR(grid.ymin, ref.ymin, 1e-9 * std::max(1.0, std::fabs(ref.ymin)));
    EXPECT_NEAR(grid.dx, ref.dx, 1e-9 * ref.dx);
    EXPECT_NEAR(grid.dy, ref.dy, 1e-9 * ref.dy);
    std::vector<double> kept;
    std::uint32_t mismatches = 0, blanks = 0;
    for (std::uint32_t iy = 0; iy < grid.ny; ++iy) {
      for (std::uint32_t ix = 0; ix < grid.nx; ++ix) {
        const double v = ref.At(ix, iy);
        const bool blank = f.formatCode == kFormatSurfer6 ? v >= 1.70141e38 : v == grid.blankValue;
        const float expected = blank && f.formatCode == kFormatSurfer7 ? kBlankNode : static_cast<float>(v);
        mismatches += grid.Node(ix, iy) != expected;
        blanks += blank;
        if (!blank) kept.push_back(v);
      }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(grid.blankCount, blanks);
    if (f.blanks > 0) {
      EXPECT_EQ(blanks, f.blanks);
    }
    const Moments m = MomentsOf(kept);
    EXPECT_NEAR(grid.zmean, m.mean, 1e-12 * std::max(1.0, std::fabs(m.mean)));
    EXPECT_NEAR(grid.zstddev, m.stddev, 1e-11 * std::max(1e-300, m.stddev));
  }
}

// gio's own test expects a mean of about 23.4546 over the non-blank nodes of this real file.
TEST(RealGridFiles, RealSurfer7FileHasItsKnownMean) {
  CRUSTDENS_REQUIRE_REAL_DATA(CRUSTDENS_SHARED_DATA);
  GridImport grid;
  ASSERT_TRUE(grid.LoadGrid(Shared("grids/surfer7_binary/WDS1_Si_TAP_Quant.grd")));
  EXPECT_NEAR(grid.zmean, 23.4546, 5e-5);
  EXPECT_EQ(grid.blankCount, 0u);  // GDAL, too, finds every node valid
}

// The Geosoft grids written by Oasis montaj, one for each element type and storage (16-bit, 1- and
// 4-byte integers, floats, doubles, columns, zlib-compressed blocks), against the values that
// om_expected.nc holds for all of them. GDAL presents that netCDF north row first (checked against
// gmt grd2xyz). Stored integers carry 1 / ZMULT of resolution, so nodes agree to half a step;
// floating-point elements to the float the node is.
TEST(RealGridFiles, GeosoftGridsOfEveryElementTypeMatchTheirExpectedValues) {
  CRUSTDENS_REQUIRE_REAL_DATA(CRUSTDENS_SHARED_DATA);
  Reference expected;
  ASSERT_TRUE(ReadWithGdal(Shared("grids/geosoft_binary/om_expected.nc"), expected));
  ASSERT_EQ(expected.nx, 50);
  ASSERT_EQ(expected.ny, 49);
  for (const char* name :
       {"om_byte", "om_short", "om_long", "om_float", "om_double", "om_order", "om_compress"}) {
    SCOPED_TRACE(name);
    test::MessageLog log;
    GridImport grid(log.Sink());
    ASSERT_TRUE(grid.LoadGrid(Shared(std::string("grids/geosoft_binary/") + name + ".grd")));
    EXPECT_TRUE(log.texts.empty());
    EXPECT_EQ(grid.formatCode, kFormatGeosoft);
    ASSERT_EQ(grid.nx, 50u);
    ASSERT_EQ(grid.ny, 49u);
    EXPECT_EQ(grid.xmin, 1.0);
    EXPECT_EQ(grid.xmax, 50.0);
    EXPECT_EQ(grid.ymin, -24.0);
    EXPECT_EQ(grid.ymax, 24.0);
    // Integer elements: half a step of 1 / ZMULT; floating point (ZMULT 1): a float's rounding.
    const double halfStep = grid.zmult == 1.0 ? 4e-6 : 0.5 / grid.zmult + 1e-5;
    std::uint32_t blanks = 0, far = 0;
    std::vector<double> kept;
    for (std::uint32_t iy = 0; iy < grid.ny; ++iy) {
      for (std::uint32_t ix = 0; ix < grid.nx; ++ix) {
        const double e = expected.At(ix, iy);
        if (std::isnan(e)) {
          ++blanks;
          far += grid.Node(ix, iy) != kBlankNode;
        } else {
          far += !(std::fabs(grid.Node(ix, iy) - e) <= halfStep);
          kept.push_back(e);
        }
      }
    }
    EXPECT_EQ(far, 0u);
    EXPECT_EQ(blanks, 655u);  // gmt grdinfo: 655 nodes set to NaN
    EXPECT_EQ(grid.blankCount, blanks);
    const Moments m = MomentsOf(kept);
    EXPECT_NEAR(grid.zmean, m.mean, halfStep);
    EXPECT_NEAR(grid.zstddev, m.stddev, halfStep);
    EXPECT_NEAR(grid.zmin, -0.992866337299, halfStep);  // gmt grdinfo v_min / v_max of om_expected.nc
    EXPECT_NEAR(grid.zmax, 45.259262085, halfStep);
  }
}

// A rotated grid has no rows along longitude and latitude; a grid cut short is damaged. Each is
// refused with its reason, and no later reader is tried.
TEST(RealGridFiles, GeosoftGridsThatCannotBeUsedAreRefusedWithTheirReason) {
  CRUSTDENS_REQUIRE_REAL_DATA(CRUSTDENS_SHARED_DATA);
  struct Case {
    const char* file;
    const char* says;
  } cases[] = {
      {"om_rotate.grd", " is rotated by -30 degrees; only grids whose rows run along longitude and latitude"},
      {"incomplete_grid.grd", ": the file ends at byte 10212"},
  };
  for (const Case& c : cases) {
    const std::string path = Shared(std::string("grids/geosoft_binary/") + c.file);
    test::MessageLog log;
    GridImport grid(log.Sink());
    EXPECT_EQ(grid.ReadGeosoftGrid(path), kReaderFailed) << c.file;
    ASSERT_EQ(log.texts.size(), 1u) << c.file;
    EXPECT_NE(log.texts[0].find(path + c.says), std::string::npos) << log.texts[0];
  }
}

// Files the binary readers do not take, each for a reason read from its first bytes: none of the
// three shows a message, and no reader takes them.
TEST(RealGridFiles, OtherFilesAreDeclinedByTheBinaryReaders) {
  CRUSTDENS_REQUIRE_REAL_DATA(CRUSTDENS_SHARED_DATA);
  struct Case {
    const char* path;
    std::int32_t firstWord;  // the Geosoft element size, or the first four bytes of another format
    const char* reason;
  } cases[] = {
      {"grids/geosoft_binary/om_expected.nc", 0x02464443, "netCDF 64-bit offset (CDF\\2)"},
      {"derived/etopo60_surferascii.grd", 0x41415344, "Surfer ASCII (DSAA)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + ": " + c.reason);
    const test::Bytes bytes = test::ReadFileBytes(Shared(c.path));
    ASSERT_GE(bytes.b.size(), 4u);
    EXPECT_EQ(static_cast<std::int32_t>(bytes.b[0] | bytes.b[1] << 8 | bytes.b[2] << 16 | bytes.b[3] << 24),
              c.firstWord);
    test::MessageLog log;
    GridImport grid(log.Sink());
    EXPECT_EQ(grid.ReadSurfer7Grid(Shared(c.path)), kReaderDeclined);
    EXPECT_EQ(grid.ReadSurfer6BinaryGrid(Shared(c.path)), kReaderDeclined);
    EXPECT_EQ(grid.ReadGeosoftGrid(Shared(c.path)), kReaderDeclined);
    EXPECT_TRUE(log.texts.empty());
  }
}

}  // namespace
}  // namespace crustdens
