// Classic netCDF grids read straight from the file give what GDAL's own reading gives, row block
// by row block and in every statistic: both row orders, each element type read directly, blanks,
// scale and offset, more than one strip. Files the direct reading must leave to GDAL (netCDF-4,
// bytes that GDAL turns unsigned) are recognised as such.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ClassicNetcdfBytes.h"
#include "MessageLog.h"
#include "TestFiles.h"
#include "grid/BlankValues.h"
#include "grid/GridHeader.h"
#include "grid/formats/GdalSupport.h"
#include "grid/formats/NetcdfClassicStrips.h"
#include "grid/formats/OpenGrid.h"
#include "grid/source/GridRowSource.h"

namespace crustdens {
namespace {

using test::MessageLog;

// Writes an nx x ny grid of type through GDAL's netCDF driver; values over the type's range with
// a blank (-9) here and there.
std::string WriteNetcdf(const std::string& name, GDALDataType type, std::vector<const char*> options,
                        bool scaled, int nx = 3000, int ny = 1600) {
  GDALAllRegister();
  const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/" + name;
  options.push_back(nullptr);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
  GDALDatasetUniquePtr ds(driver->Create(path.c_str(), nx, ny, 1, type, const_cast<char**>(options.data())));
  double gt[6] = {-30.0, 0.02, 0.0, 20.0, 0.0, -0.01};
  ds->SetGeoTransform(gt);
  GDALRasterBand* band = ds->GetRasterBand(1);
  band->SetNoDataValue(-9);
  if (scaled) {
    band->SetScale(0.5);
    band->SetOffset(-100.0);
  }
  std::vector<double> line(static_cast<std::size_t>(nx));
  for (int r = 0; r < ny; ++r) {
    for (int c = 0; c < nx; ++c) {
      const long long k = (static_cast<long long>(c) * 7919 + static_cast<long long>(r) * 104729) % 65536;
      line[static_cast<std::size_t>(c)] =
          k % 89 == 0 ? -9.0 : static_cast<double>(k - 32768) * (type >= GDT_Float32 ? 0.37 : 1.0);
    }
    EXPECT_EQ(band->RasterIO(GF_Write, 0, r, nx, 1, line.data(), nx, 1, GDT_Float64, 0, 0, nullptr), CE_None);
  }
  return path;
}

bool ReadsDirectly(const std::string& path) {
  RegisterGdalDrivers();  // the test may run alone, before any reading registered them
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  const ClassicNetcdfHeader header = ReadClassicNetcdfHeader(path);
  return ds && header.classic && !header.fault &&
         NetcdfClassicStrips::For(path, header.variables, *ds).has_value();
}

// Every block and the final header of the two readings, compared byte for byte.
// A synthetic file spans several strips and holds blanks; a real one need not.
void ExpectSameReading(const std::string& path, bool synthetic = true) {
  MessageLog messages;
  bool told = false;
  OpenGridOptions direct, throughGdal;
  throughGdal.netcdfDirect = false;
  const auto a = OpenGridRows(path, messages.Sink(), direct, told);
  const auto b = OpenGridRows(path, messages.Sink(), throughGdal, told);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->NorthFirst(), b->NorthFirst());
  const std::size_t nx = a->Header().nx;
  std::size_t blocks = 0;
  while (true) {
    const RowBlock x = a->NextRows();
    const RowBlock y = b->NextRows();
    ASSERT_EQ(x.firstRow, y.firstRow);
    ASSERT_EQ(x.rows, y.rows);
    if (!x) break;
    ++blocks;
    ASSERT_EQ(std::memcmp(x.nodes, y.nodes, x.rows * nx * sizeof(float)), 0) << "rows from " << x.firstRow;
  }
  if (synthetic) {
    EXPECT_GT(blocks, 1u);
  }
  EXPECT_FALSE(a->Failed() || b->Failed());
  const GridHeader &h = a->Header(), &g = b->Header();
  for (auto [mine, gdal] : {std::pair{h.xmin, g.xmin},
                            {h.ymin, g.ymin},
                            {h.dx, g.dx},
                            {h.dy, g.dy},
                            {h.zmin, g.zmin},
                            {h.zmax, g.zmax},
                            {h.zmean, g.zmean},
                            {h.zstddev, g.zstddev}}) {
    EXPECT_EQ(mine, gdal);
  }
  EXPECT_EQ(h.blankCount, g.blankCount);
  if (synthetic) {
    EXPECT_GT(h.blankCount, 0u);
  }
  EXPECT_TRUE(messages.texts.empty());
}

TEST(NetcdfClassicStrips, DirectReadingGivesGdalsNodesAndStatistics) {
  struct Case {
    const char* name;
    GDALDataType type;
    std::vector<const char*> options;
    bool scaled = false;
  } cases[] = {
      {"direct_int16_south_first.nc", GDT_Int16, {"FORMAT=NC"}},
      {"direct_int16_north_first.nc", GDT_Int16, {"FORMAT=NC2", "WRITE_BOTTOMUP=NO"}},
      {"direct_int16_scaled.nc", GDT_Int16, {"FORMAT=NC2"}, true},
      {"direct_int32.nc", GDT_Int32, {"FORMAT=NC2"}},
      {"direct_float32.nc", GDT_Float32, {"FORMAT=NC", "WRITE_BOTTOMUP=NO"}},
      {"direct_float64.nc", GDT_Float64, {"FORMAT=NC2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteNetcdf(c.name, c.type, c.options, c.scaled);
    EXPECT_TRUE(ReadsDirectly(path));
    ExpectSameReading(path);
  }
}

// A file cut short after it was opened (sound then): the reading fails with the rows it could
// not read and the reason, never with made-up nodes.
TEST(NetcdfClassicStrips, AFileCutShortWhileReadFailsWithTheRowsItLacks) {
  const std::string path = WriteNetcdf("direct_cut_short.nc", GDT_Float64, {"FORMAT=NC2"}, false);
  MessageLog messages;
  bool told = false;
  const auto rows = OpenGridRows(path, messages.Sink(), OpenGridOptions{}, told);
  ASSERT_TRUE(rows);
  ASSERT_TRUE(rows->NextRows());  // the first of five strips, and the second read ahead
  ASSERT_EQ(::truncate(path.c_str(), 100000), 0);
  while (rows->NextRows()) {
  }
  EXPECT_TRUE(rows->Failed());
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("the file ends at byte"), std::string::npos) << messages.texts.back();
  EXPECT_NE(messages.texts.back().find(path), std::string::npos);
}

// The nodes of path as GDAL's own API reads them, in the row order of rows, blanks (GDAL's no-data
// value, which includes what lies outside a valid range) as kBlankNode; and how many are blank.
std::pair<std::vector<float>, std::uint32_t> GdalNodes(const std::string& path, bool northFirst) {
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  EXPECT_TRUE(ds);
  if (!ds) return {};
  const int nx = ds->GetRasterXSize(), ny = ds->GetRasterYSize();
  GDALRasterBand* band = ds->GetRasterBand(1);
  std::vector<double> values(static_cast<std::size_t>(nx) * ny);
  EXPECT_EQ(band->RasterIO(GF_Read, 0, 0, nx, ny, values.data(), nx, ny, GDT_Float64, 0, 0, nullptr),
            CE_None);
  int has = 0;
  const double noData = band->GetNoDataValue(&has);
  double gt[6] = {};
  ds->GetGeoTransform(gt);
  const bool gdalNorthFirst = gt[5] < 0.0;
  std::vector<float> nodes(values.size());
  std::uint32_t blanks = 0;
  for (int r = 0; r < ny; ++r) {
    const int from = gdalNorthFirst == northFirst ? r : ny - 1 - r;
    for (int c = 0; c < nx; ++c) {
      const double v = values[static_cast<std::size_t>(from) * nx + c];
      const bool blank = std::isnan(v) || (has && static_cast<float>(v) == static_cast<float>(noData));
      blanks += blank;
      nodes[static_cast<std::size_t>(r) * nx + c] = blank ? kBlankNode : static_cast<float>(v);
    }
  }
  return {nodes, blanks};
}

// A valid range, however given, may blank values as GDAL does: such a variable is left to GDAL,
// and every node and the blank count are GDAL's. (GDAL 3.6 blanks by valid_range and by
// valid_min with valid_max; newer versions also by either alone.) The same grid without one is
// read directly.
TEST(NetcdfClassicStrips, AValidRangeIsHonouredAsGdalHonoursIt) {
  using test::NetcdfAttribute;
  enum Blanks { kNone, kSome, kAsGdalHasIt };
  struct Case {
    const char* name;
    std::vector<NetcdfAttribute> attributes;
    bool direct;
    Blanks blanks;
  } cases[] = {
      {"range_none.nc", {{"_FillValue", {-9999.0}, 5}}, true, kNone},
      {"range_valid_range.nc",
       {{"_FillValue", {-9999.0}, 5}, {"valid_range", {-20.0, 100.0}, 5}},
       false,
       kSome},
      {"range_valid_min_max.nc", {{"valid_min", {0.0}, 5}, {"valid_max", {40.5}, 5}}, false, kSome},
      {"range_valid_min.nc", {{"valid_min", {0.0}, 5}}, false, kAsGdalHasIt},
      {"range_valid_max.nc", {{"_FillValue", {-9999.0}, 5}, {"valid_max", {40.5}, 5}}, false, kAsGdalHasIt},
  };
  auto value = [](std::uint32_t c, std::uint32_t r) {
    return static_cast<float>((c * 7919 + r * 104729) % 401) * 0.5f - 60.0f;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/" + c.name;
    test::LonLatGrid(720, 360, -179.75, -89.75, 0.5, value, false, {{"units", "degrees_east"}},
                     {{"units", "degrees_north"}}, c.attributes)
        .Write(path);
    EXPECT_EQ(ReadsDirectly(path), c.direct);
    MessageLog messages;
    bool told = false;
    const auto rows = OpenGridRows(path, messages.Sink(), OpenGridOptions{}, told);
    ASSERT_TRUE(rows);
    const auto [expected, blanks] = GdalNodes(path, rows->NorthFirst());
    const std::size_t nx = rows->Header().nx;
    std::size_t compared = 0;
    while (const RowBlock block = rows->NextRows()) {
      for (std::size_t k = 0; k < block.rows * nx; ++k)
        ASSERT_EQ(block.nodes[k], expected[block.firstRow * nx + k]) << "node " << block.firstRow * nx + k;
      compared += block.rows * nx;
    }
    EXPECT_EQ(compared, expected.size());
    EXPECT_EQ(rows->Header().blankCount, blanks);
    if (c.blanks != kAsGdalHasIt) {
      EXPECT_EQ(blanks > 0, c.blanks == kSome);
    }
    EXPECT_TRUE(messages.texts.empty());
  }
}

TEST(NetcdfClassicStrips, LeavesToGdalWhatItCannotReadTheSame) {
  // netCDF-4 is not the classic layout; 8-bit grids are stored as signed bytes that GDAL turns
  // unsigned.
  EXPECT_FALSE(ReadsDirectly(WriteNetcdf("gdal_only_nc4.nc", GDT_Int16, {"FORMAT=NC4"}, false, 20, 30)));
  EXPECT_FALSE(ReadsDirectly(WriteNetcdf("gdal_only_byte.nc", GDT_Byte, {"FORMAT=NC"}, false, 20, 30)));
  // The small fixtures of GMT and GDAL: classic ones read directly, the netCDF-4 one not.
  const std::string data = std::string(CRUSTDENS_TEST_DATA) + "/gdal/";
  for (const char* name : {"surface_gdal.nc", "surface_gmt.nc", "surface_pixel.nc", "surface_packed.nc"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadsDirectly(data + name));
  }
  EXPECT_FALSE(ReadsDirectly(data + "surface_gdal_nc4.nc"));
}

// The public ETOPO files have no valid range: they keep their direct reading, and its numbers.
TEST(NetcdfClassicStrips, RealEtopoFilesAreReadDirectly) {
  CRUSTDENS_REQUIRE_REAL_DATA(CRUSTDENS_SHARED_DATA);
  for (const char* name : {"etopo60.cdf", "etopo20.cdf"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(CRUSTDENS_SHARED_DATA) + "/relief/" + name;
    EXPECT_TRUE(ReadsDirectly(path));
    ExpectSameReading(path, false);
  }
}

}  // namespace
}  // namespace crustdens
