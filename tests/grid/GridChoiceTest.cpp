// Choosing the grid to read in a file that holds several: a netCDF variable named as FILE?NAME or
// NETCDF:"FILE":NAME, the one variable plainly named as elevations, and the refusals (several grids
// and none plainly the elevations, a variable with a time dimension, an RGB picture), each listing
// what the file holds and how to choose. The files are written here by GDAL.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GridFileBytes.h"
#include "grid/FormatCode.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

std::string TestPath(const std::string& name) {
  return test::WriteFile(name, test::Bytes());  // the folder made, the file replaced below
}

struct Variable {
  const char* name;
  bool timeSteps;  // (time, lat, lon) with 8 steps, otherwise (lat, lon)
  float offset;    // node = offset + 4 * row + column (+ 12 * step)
};

// A netCDF-4 file with CF coordinates lat 10..12 and lon 0..3 (1 degree) and the variables.
std::string WriteNetcdf(const std::string& name, const std::vector<Variable>& variables) {
  GDALAllRegister();
  const std::string path = TestPath(name);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
  GDALDatasetUniquePtr dataset(driver->CreateMultiDimensional(path.c_str(), nullptr, nullptr));
  const std::shared_ptr<GDALGroup> root = dataset->GetRootGroup();
  const auto lat = root->CreateDimension("lat", GDAL_DIM_TYPE_HORIZONTAL_Y, "", 3, nullptr);
  const auto lon = root->CreateDimension("lon", GDAL_DIM_TYPE_HORIZONTAL_X, "", 4, nullptr);
  const auto time = root->CreateDimension("time", "TEMPORAL", "", 8, nullptr);
  const GDALExtendedDataType f64 = GDALExtendedDataType::Create(GDT_Float64);
  const GDALExtendedDataType f32 = GDALExtendedDataType::Create(GDT_Float32);
  for (const auto& [axis, values, units] :
       {std::tuple{lat, std::vector<double>{10, 11, 12}, "degrees_north"},
        std::tuple{lon, std::vector<double>{0, 1, 2, 3}, "degrees_east"}}) {
    auto array = root->CreateMDArray(axis->GetName(), {axis}, f64, nullptr);
    const GUInt64 start[] = {0};
    const std::size_t count[] = {values.size()};
    array->Write(start, count, nullptr, nullptr, f64, values.data());
    array->CreateAttribute("units", {}, GDALExtendedDataType::CreateString(), nullptr)->Write(units);
  }
  for (const Variable& v : variables) {
    std::vector<std::shared_ptr<GDALDimension>> dims = {lat, lon};
    if (v.timeSteps) dims.insert(dims.begin(), time);
    auto array = root->CreateMDArray(v.name, dims, f32, nullptr);
    std::vector<float> nodes(v.timeSteps ? 96 : 12);
    for (std::size_t k = 0; k < nodes.size(); ++k) nodes[k] = v.offset + static_cast<float>(k);
    const GUInt64 start[] = {0, 0, 0};
    const std::size_t count2[] = {3, 4}, count3[] = {8, 3, 4};
    array->Write(start, v.timeSteps ? count3 : count2, nullptr, nullptr, f32, nodes.data());
  }
  return path;
}

// An RGB GeoTIFF of 4 x 3 pixels, every one (200, 200, 200).
std::string WriteRgbTiff() {
  GDALAllRegister();
  const std::string path = TestPath("rgb.tif");
  const char* options[] = {"PHOTOMETRIC=RGB", nullptr};
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 4, 3, 3, GDT_Byte, const_cast<char**>(options)));
  double gt[6] = {0, 1, 0, 13, 0, -1};
  dataset->SetGeoTransform(gt);
  std::vector<unsigned char> pixels(12, 200);
  for (int b = 1; b <= 3; ++b)
    EXPECT_EQ(dataset->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, 4, 3, pixels.data(), 4, 3, GDT_Byte, 0, 0,
                                                  nullptr),
              CE_None);
  return path;
}

// The grid read, with node (column, row from the south) = offset + 4 * row + column.
void ExpectVariable(const std::string& path, float offset) {
  test::MessageLog log;
  GridImport grid(log.Sink());
  ASSERT_TRUE(grid.LoadGrid(path)) << path << ": " << (log.texts.empty() ? "" : log.texts[0]);
  EXPECT_TRUE(log.texts.empty());
  EXPECT_EQ(grid.formatCode, kFormatGdal);
  ASSERT_EQ(grid.nx, 4u);
  ASSERT_EQ(grid.ny, 3u);
  EXPECT_EQ(grid.xmin, 0.0);
  EXPECT_EQ(grid.ymin, 10.0);
  for (std::uint32_t iy = 0; iy < 3; ++iy)
    for (std::uint32_t ix = 0; ix < 4; ++ix) EXPECT_EQ(grid.Node(ix, iy), offset + 4.0f * iy + ix) << path;
}

TEST(GridChoice, AVariableIsChosenByEitherSpellingOrByItsElevationName) {
  const std::string two = WriteNetcdf("choice_two.nc", {{"a", false, 0}, {"b", false, 100}});
  ExpectVariable(two + "?b", 100);
  ExpectVariable(two + "?a", 0);
  ExpectVariable("NETCDF:\"" + two + "\":b", 100);
  ExpectVariable("NETCDF:" + two + ":a", 0);
  // z beside another grid: z is the elevations.
  ExpectVariable(WriteNetcdf("choice_z.nc", {{"uncertainty", false, 100}, {"z", false, 50}}), 50);
}

TEST(GridChoice, FilesOfSeveralGridsOrBandsAreRefusedWithWhatTheyHoldAndHowToChoose) {
  const std::string two = WriteNetcdf("choice_refused_two.nc", {{"a", false, 0}, {"b", false, 100}});
  const std::string steps = WriteNetcdf("choice_steps.nc", {{"z", true, 0}});
  const std::string mixed = WriteNetcdf("choice_mixed.nc", {{"z", true, 0}, {"b", false, 100}});
  const std::string rgb = WriteRgbTiff();
  struct Case {
    std::string path;
    std::string says;
  } cases[] = {
      {two, "Grid file " + two +
                " holds 2 grids (a [3x4], b [3x4]) and none is plainly the elevations; name the "
                "variable to read as " +
                two + "?NAME or NETCDF:\"" + two + "\":NAME, e.g. " + two + "?a"},
      {two + "?c", "Grid file " + two + " holds no variable c; its grids: a [3x4], b [3x4]"},
      {steps, "Grid file " + steps +
                  " holds the variable z with a dimension beyond longitude and latitude: time (8 "
                  "values), 8 grids in all; write the one to use to a file of its own, e.g. "
                  "gdal_translate -b 1 " +
                  steps + " grid.nc"},
      {steps + "?z", "holds the variable z with a dimension beyond longitude and latitude: time (8 values)"},
      {mixed,
       "holds the variable z with a dimension beyond longitude and latitude: time (8 values), 8 grids in "
       "all; "
       "write the one to use to a file of its own, e.g. gdal_translate -b 1 NETCDF:\"" +
           mixed + "\":z"},
      {rgb, "Grid file " + rgb +
                " holds 3 bands (Red, Green, Blue), but a grid of elevations has one; write the "
                "band to use to a file of its own, e.g. gdal_translate -b 1 " +
                rgb + " band1.tif"},
      {two + ".missing?z", "Error by opening file " + two + ".missing: No such file or directory"},
  };
  for (const Case& c : cases) {
    test::MessageLog log;
    GridImport grid(log.Sink());
    EXPECT_FALSE(grid.LoadGrid(c.path)) << c.path;
    ASSERT_EQ(log.texts.size(), 1u) << c.path;
    EXPECT_NE(log.texts[0].find(c.says), std::string::npos) << log.texts[0];
  }
}

}  // namespace
}  // namespace crustdens
