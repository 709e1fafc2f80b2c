// A netCDF grid stored longitude first, z(lon, lat), is refused with a message naming the file,
// however its coordinate variables say which axis is which (units, standard_name or axis); the
// same grid stored latitude first loads. GDAL rasters whose rows lie beyond the poles are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ClassicNetcdfBytes.h"
#include "MessageLog.h"
#include "gridimport/GridImport.h"

namespace crustdens {
namespace {

using test::MessageLog;
using test::NetcdfAttribute;

std::string PathOf(const std::string& name) { return std::string(CRUSTDENS_BINARY_DIR) + "/" + name; }

float Value(std::uint32_t c, std::uint32_t r) { return static_cast<float>(c * 100 + r); }

TEST(NetcdfAxes, LongitudeFirstIsRefusedAndLatitudeFirstLoads) {
  struct Case {
    const char* name;
    std::vector<NetcdfAttribute> lon, lat;
  } cases[] = {
      {"units", {{"units", "degrees_east"}}, {{"units", "degrees_north"}}},
      {"standard_name", {{"standard_name", "longitude"}}, {{"standard_name", "latitude"}}},
      {"axis", {{"axis", "X"}}, {{"axis", "Y"}}},
  };
  for (const Case& c : cases) {
    for (bool longitudeFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (longitudeFirst ? ", z(lon, lat)" : ", z(lat, lon)"));
      const std::string path =
          PathOf(std::string("axes_") + c.name + (longitudeFirst ? "_lon_lat.nc" : ".nc"));
      test::LonLatGrid(36, 18, -175.0, -85.0, 10.0, Value, longitudeFirst, c.lon, c.lat).Write(path);
      MessageLog messages;
      GridImport grid(messages.Sink());
      const bool loaded = grid.LoadGrid(path);
      if (longitudeFirst) {
        EXPECT_FALSE(loaded);
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(
            messages.texts[0],
            "Grid file " + path +
                " holds the variable z longitude first, with latitude along its rows; write it latitude "
                "first, e.g. gdalmdimtranslate -array name=z,transpose=[1,0] " +
                path + " grid.nc");
        continue;
      }
      ASSERT_TRUE(loaded);
      EXPECT_TRUE(messages.texts.empty());
      ASSERT_EQ(grid.nx, 36u);
      ASSERT_EQ(grid.ny, 18u);
      EXPECT_DOUBLE_EQ(grid.xmin, -175.0);
      EXPECT_DOUBLE_EQ(grid.ymin, -85.0);
      EXPECT_EQ(grid.Node(35, 0), Value(35, 0));
      EXPECT_EQ(grid.Node(0, 17), Value(0, 17));
    }
  }
}

TEST(GridsBeyondThePoles, AreRefusedWithinHalfASpacingOfSlack) {
  // A VRT band without sources: 4 x 3 nodes of 0 m, rows 1 degree apart, the top edge given.
  const std::string vrt =
      "<VRTDataset rasterXSize=\"4\" rasterYSize=\"3\"><GeoTransform>0,1,0,{},0,-1</GeoTransform>"
      "<VRTRasterBand dataType=\"Float32\" band=\"1\"/></VRTDataset>\n";
  struct Case {
    const char* name;
    bool netcdf;
    double edge;  // netCDF: the southern row, rows 10 degrees apart; VRT: the northern edge
    bool loads;
  } cases[] = {
      {"netcdf_gridline_pole_to_pole.nc", true, -90.0, true},
      {"netcdf_rows_half_a_spacing_beyond.nc", true, -95.0, true},
      {"netcdf_rows_beyond_the_south_pole.nc", true, -100.0, false},
      {"vrt_pixels_to_the_north_pole.vrt", false, 90.0, true},
      {"vrt_row_on_the_north_pole.vrt", false, 90.5, true},
      {"vrt_row_beyond_the_north_pole.vrt", false, 91.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf(c.name);
    if (c.netcdf) {
      test::LonLatGrid(36, 19, -175.0, c.edge, 10.0, Value).Write(path);
    } else {
      std::string text = vrt;
      text.replace(text.find("{}"), 2, std::to_string(c.edge));
      std::ofstream(path) << text;
    }
    MessageLog messages;
    GridImport grid(messages.Sink());
    EXPECT_EQ(grid.LoadGrid(path), c.loads);
    if (c.loads) {
      EXPECT_TRUE(messages.texts.empty());
      continue;
    }
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("Grid header of " + path + " is not valid: rows lie beyond the poles"),
              std::string::npos)
        << messages.texts[0];
  }
}

}  // namespace
}  // namespace crustdens
