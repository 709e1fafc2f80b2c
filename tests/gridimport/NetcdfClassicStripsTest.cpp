// Classic netCDF grids read straight from the file give what GDAL's own reading gives, row block
// by row block and in every statistic: both row orders, each element type read directly, blanks,
// scale and offset, more than one strip. Files the direct reading must leave to GDAL (netCDF-4,
// bytes that GDAL turns unsigned) are recognised as such.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "MessageLog.h"
#include "gridimport/GridRows.h"
#include "gridimport/NetcdfClassicStrips.h"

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
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  const ClassicNetcdfHeader header = ReadClassicNetcdfHeader(path);
  return ds && header.classic && !header.fault &&
         NetcdfClassicStrips::For(path, header.variables, *ds).has_value();
}

// Every block and the final header of the two readings, compared byte for byte.
void ExpectSameReading(const std::string& path) {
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
  EXPECT_GT(blocks, 1u);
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
  EXPECT_GT(h.blankCount, 0u);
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

}  // namespace
}  // namespace crustdens
