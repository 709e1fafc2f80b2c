// A netCDF grid stored longitude first, z(lon, lat), loads as the same grid stored latitude first,
// however its coordinate variables say which axis is which (units, standard_name or axis). GDAL rasters whose
// rows lie beyond the poles are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ClassicNetcdfBytes.h"
#include "MessageLog.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

using test::MessageLog;
using test::NetcdfAttribute;

std::string PathOf(const std::string& name) { return std::string(CRUSTDENS_BINARY_DIR) + "/" + name; }

float Value(std::uint32_t c, std::uint32_t r) { return static_cast<float>(c * 100 + r); }

TEST(NetcdfAxes, LongitudeFirstLoadsAsLatitudeFirst) {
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
      ASSERT_TRUE(loaded) << (messages.texts.empty() ? "" : messages.texts[0]);
      EXPECT_TRUE(messages.texts.empty());
      ASSERT_EQ(grid.nx, 36u);
      ASSERT_EQ(grid.ny, 18u);
      EXPECT_DOUBLE_EQ(grid.xmin, -175.0);
      EXPECT_DOUBLE_EQ(grid.ymin, -85.0);
      for (std::uint32_t r = 0; r < 18; ++r) {
        for (std::uint32_t c = 0; c < 36; ++c) ASSERT_EQ(grid.Node(c, r), Value(c, r)) << c << ", " << r;
      }
    }
  }
}

// The attributes GDAL applies to a variable's values act the same on either layout: the grid
// stored latitude first, read as GDAL reads any netCDF raster, is the oracle node for node.
TEST(NetcdfAxes, LongitudeFirstHonoursTheVariablesAttributesAsLatitudeFirstDoes) {
  // Every seventh node is the fill value, and a few lie beyond 3000 (outside the valid range).
  auto value = [](std::uint32_t c, std::uint32_t r) {
    const std::uint32_t k = c * 18 + r;
    return k % 7 == 3 ? -9999.0f : static_cast<float>(k % 11 == 5 ? 4000 + k : k * 3);
  };
  struct Case {
    const char* name;
    double x0, y0, d;
    std::vector<NetcdfAttribute> z;
  } cases[] = {
      {"fill", -175.0, -85.0, 10.0, {{"_FillValue", {-9999.0}, 5}}},
      {"scaled",
       -175.0,
       -85.0,
       10.0,
       {{"_FillValue", {-9999.0}, 5}, {"scale_factor", {0.5}, 5}, {"add_offset", {10.0}, 5}}},
      {"missing_value", -175.0, -85.0, 10.0, {{"missing_value", {-9999.0}, 5}}},
      {"valid_range", -175.0, -85.0, 10.0, {{"_FillValue", {-9999.0}, 5}, {"valid_range", {0.0, 3000.0}, 5}}},
      {"valid_min and valid_max", -175.0, -85.0, 10.0, {{"valid_min", {0.0}, 5}, {"valid_max", {3000.0}, 5}}},
      {"valid_max alone", -175.0, -85.0, 10.0, {{"_FillValue", {-9999.0}, 5}, {"valid_max", {3000.0}, 5}}},
      {"descending axes", 175.0, 85.0, -10.0, {{"_FillValue", {-9999.0}, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridHeader oracle, turned;
    std::vector<float> expected, read;
    for (bool longitudeFirst : {false, true}) {
      const std::string path =
          PathOf(std::string("attributes_") + (longitudeFirst ? "lon_lat_" : "lat_lon_") +
                 std::to_string(&c - cases) + ".nc");
      test::LonLatGrid(36, 18, c.x0, c.y0, c.d, value, longitudeFirst, {{"units", "degrees_east"}},
                       {{"units", "degrees_north"}}, c.z)
          .Write(path);
      MessageLog messages;
      GridImport grid(messages.Sink());
      ASSERT_TRUE(grid.LoadGrid(path)) << (messages.texts.empty() ? "" : messages.texts[0]);
      (longitudeFirst ? turned : oracle) = grid;
      std::vector<float>& nodes = longitudeFirst ? read : expected;
      for (std::uint32_t r = 0; r < grid.ny; ++r) {
        for (std::uint32_t col = 0; col < grid.nx; ++col) nodes.push_back(grid.Node(col, r));
      }
    }
    EXPECT_EQ(read, expected);
    EXPECT_EQ(turned.blankCount, oracle.blankCount);
    EXPECT_GT(oracle.blankCount, 0u);
    EXPECT_EQ(turned.zmean, oracle.zmean);
    EXPECT_EQ(turned.zmin, oracle.zmin);
    EXPECT_EQ(turned.zmax, oracle.zmax);
    EXPECT_EQ(turned.xmin, oracle.xmin);
    EXPECT_EQ(turned.ymin, oracle.ymin);
    EXPECT_EQ(turned.dx, oracle.dx);
    EXPECT_EQ(turned.dy, oracle.dy);
  }
}

// A variable with a further, outer dimension (time) holds a grid for each time, either way round:
// it is refused with the dimension, never read at its first time as if that were the grid.
TEST(NetcdfAxes, AVariableWithATimeDimensionIsRefusedEitherWayRound) {
  const std::uint32_t nx = 12, ny = 6, times = 2;
  auto value = [](std::uint32_t t, std::uint32_t c, std::uint32_t r) { return t * 1000.0 + c * 10.0 + r; };
  for (bool longitudeFirst : {false, true}) {
    test::NetcdfVariable lon{"lon", {"lon"}, 6, {{"units", "degrees_east"}}, {}};
    test::NetcdfVariable lat{"lat", {"lat"}, 6, {{"units", "degrees_north"}}, {}};
    for (std::uint32_t c = 0; c < nx; ++c) lon.values.push_back(-165.0 + 30.0 * c);
    for (std::uint32_t r = 0; r < ny; ++r) lat.values.push_back(-75.0 + 30.0 * r);
    test::NetcdfVariable z{
        "z", {"time", longitudeFirst ? "lon" : "lat", longitudeFirst ? "lat" : "lon"}, 5, {}, {}};
    for (std::uint32_t t = 0; t < times; ++t) {
      for (std::uint32_t outer = 0; outer < (longitudeFirst ? nx : ny); ++outer) {
        for (std::uint32_t inner = 0; inner < (longitudeFirst ? ny : nx); ++inner)
          z.values.push_back(longitudeFirst ? value(t, outer, inner) : value(t, inner, outer));
      }
    }
    test::ClassicNetcdfBytes file;
    file.Dimension("time", times).Dimension("lon", nx).Dimension("lat", ny);
    file.Variable(std::move(lon)).Variable(std::move(lat)).Variable(std::move(z));
    const std::string path = PathOf(longitudeFirst ? "time_lon_lat.nc" : "time_lat_lon.nc");
    file.Write(path);
    MessageLog messages;
    GridImport grid(messages.Sink());
    EXPECT_FALSE(grid.LoadGrid(path));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(
        messages.texts[0].find(path + " holds the variable z with a dimension beyond longitude and latitude: "
                                      "time (2 values), 2 grids in all"),
        std::string::npos)
        << messages.texts[0];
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
