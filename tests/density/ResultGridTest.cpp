// The result grid: where cells land, and the netCDF file as gdalinfo and GMT read it back.
#include <gdal.h>
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "MessageLog.h"
#include "TestFiles.h"
#include "density/LayerNames.h"
#include "grid/formats/GdalSupport.h"
#include "output/ResultGrid.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

using test::MessageLog;

using crustdens::testfiles::CommandOutput;

fs::path Folder(const std::string& name) {
  const fs::path dir = fs::path(CRUSTDENS_BINARY_DIR) / "result_grid" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(ResultGrid, CellsLandInTheirColumnAndRow) {
  struct Case {
    std::vector<std::pair<double, double>> cells;  // lon, lat; density is the case's order
    double west;
    std::vector<std::size_t> indices;  // row * 360 + column of each cell
  } cases[] = {
      {{{-179.5, -89.5}, {179.5, 89.5}, {0.5, 0.5}, {-0.5, -0.5}},
       -180.0,
       {0, 179 * 360 + 359, 90 * 360 + 180, 89 * 360 + 179}},
      // A model in 0..360: the layout follows it.
      {{{0.5, -89.5}, {359.5, 10.5}, {180.5, 0.5}}, 0.0, {0, 100 * 360 + 359, 90 * 360 + 180}},
      // Both conventions at once: laid out from -180, the eastern longitudes wrapped.
      {{{-10.5, 0.5}, {190.5, 0.5}, {-359.5, 0.5}}, -180.0, {90 * 360 + 169, 90 * 360 + 10, 90 * 360 + 180}},
      // Rounding in the centres is tolerated.
      {{{10.5 + 1e-9, 20.5 - 1e-9}}, -180.0, {110 * 360 + 190}},
  };
  for (const Case& c : cases) {
    ResultGrid grid;
    for (std::size_t i = 0; i < c.cells.size(); ++i) grid.Add(c.cells[i].first, c.cells[i].second, 2.0 + i);
    ResultGridLayout layout;
    std::vector<double> values;
    MessageLog messages;
    ASSERT_TRUE(grid.Rasterise(layout, values, messages.Sink()));
    EXPECT_EQ(layout.west, c.west);
    ASSERT_EQ(values.size(), 64800u);
    std::size_t written = 0;
    for (std::size_t k = 0; k < values.size(); ++k) written += !std::isnan(values[k]);
    EXPECT_EQ(written, c.cells.size());
    for (std::size_t i = 0; i < c.cells.size(); ++i) EXPECT_EQ(values[c.indices[i]], 2.0 + i) << i;
  }
}

TEST(ResultGrid, CellsThatAreNotDegreeCellCentresWriteNothing) {
  const fs::path dir = Folder("refused");
  for (const auto& [lon, lat] : {std::pair{10.0, 20.5}, std::pair{10.5, 20.25}, std::pair{359.0, 20.5}}) {
    ResultGrid grid;
    grid.Add(0.5, 0.5, 2.7);
    grid.Add(lon, lat, 2.7);
    MessageLog messages;
    EXPECT_FALSE(grid.Write((dir / "r.nc").string(), messages.Sink()));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("is not the centre of a 1 x 1 degree cell"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

// Centres off the globe are left out and counted, whatever their numbers: the grid stays one
// value per degree cell and is written.
TEST(ResultGrid, CentresOffTheGlobeAreLeftOutAndCounted) {
  const double inf = std::numeric_limits<double>::infinity();
  ResultGrid grid;
  grid.Add(0.5, 0.5, 2.7);
  const std::pair<double, double> offGlobe[] = {{10.5, 90.5},        {10.5, -90.5}, {std::nan(""), 0.5},
                                                {0.5, std::nan("")}, {1e20, 0.5},   {-360.5, 0.5},
                                                {inf, 0.5},          {0.5, -inf},   {540.5, 0.5}};
  for (const auto& [lon, lat] : offGlobe) grid.Add(lon, lat, 3.1);
  // The same degree cell again: replaces, does not add.
  for (int i = 0; i < 1000; ++i) grid.Add(0.5, 0.5, 2.0 + i);
  EXPECT_EQ(grid.OffGlobeCount(), std::size(offGlobe));
  EXPECT_EQ(grid.CellCount(), 1u);
  ResultGridLayout layout;
  std::vector<double> values;
  MessageLog messages;
  ASSERT_TRUE(grid.Rasterise(layout, values, messages.Sink()));
  EXPECT_EQ(values[90 * 360 + 180], 2.0 + 999);
  std::size_t written = 0;
  for (double v : values) written += !std::isnan(v);
  EXPECT_EQ(written, 1u);
  EXPECT_TRUE(messages.texts.empty());
}

// A cancel while the grid is written, in each format: no message, the grid that was there stays
// byte for byte, and no temporary file is left beside it.
TEST(ResultGrid, ACancelLeavesTheOldGridAndNoTemporaryFile) {
  const fs::path dir = Folder("cancelled");
  ResultGrid grid;
  grid.Add(0.5, 0.5, 2.7);
  const std::atomic<bool> cancel{true};
  for (const char* name : {"r.nc", "r.tif", "r.grd"}) {
    SCOPED_TRACE(name);
    std::ofstream(dir / name) << "an earlier grid";
    MessageLog messages;
    EXPECT_FALSE(grid.Write((dir / name).string(), messages.Sink(), {}, &cancel));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(crustdens::testfiles::ReadBytes(dir / name), "an earlier grid");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove(dir / name);
  }
}

TEST(ResultGrid, AnUnwritableFolderIsReported) {
  ResultGrid grid;
  grid.Add(0.5, 0.5, 2.7);
  MessageLog messages;
  const std::string path = (Folder("unwritable") / "missing" / "r.nc").string();
  EXPECT_FALSE(grid.Write(path, messages.Sink()));
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0].rfind("Cannot write result grid " + path, 0), 0u) << messages.texts[0];
}

// 180-degree cells are one row: a Surfer 7 grid, whose spacing is the span over the nodes but
// one, cannot hold them and is refused with a message; a GeoTIFF holds them.
TEST(ResultGrid, ASurfer7GridOfOneRowIsRefused) {
  ResultGrid grid(CellGrid::OfSize(180.0).value());
  grid.Add(90.0, 0.0, 2.7);
  const fs::path dir = Folder("one_row");
  MessageLog messages;
  EXPECT_FALSE(grid.Write((dir / "r.grd").string(), messages.Sink()));
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("a Surfer 7 grid needs at least 2 rows of cells"), std::string::npos)
      << messages.texts[0];
  EXPECT_FALSE(fs::exists(dir / "r.grd"));
  ASSERT_TRUE(grid.Write((dir / "r.tif").string(), messages.Sink()));
  const auto info = nlohmann::json::parse(CommandOutput("gdalinfo -json '" + (dir / "r.tif").string() + "'"));
  EXPECT_EQ(info["size"], nlohmann::json::array({2, 1}));
  EXPECT_EQ(info["geoTransform"], nlohmann::json::array({-180.0, 180.0, 0.0, 90.0, 0.0, -180.0}));
  EXPECT_EQ(ResultGridCellsProblem(ResultGridFormat::Surfer7, CellGrid::OfSize(90.0).value()), std::nullopt);
}

// Most cells of the globe with densities that need every digit, some cells left out.
std::map<std::pair<double, double>, double> SampleCells(double west) {
  std::map<std::pair<double, double>, double> cells;
  for (int i = 0; i < 64800; ++i) {
    if (i % 7 == 3) continue;
    const double lon = west + 0.5 + i % 360;
    const double lat = 89.5 - i / 360;
    cells[{lon, lat}] = 1.0 + (i % 1000) / 1234.5 + 1e-13 * i;
  }
  return cells;
}

TEST(ResultGrid, GdalinfoAndGmtReadTheGridBack) {
  const fs::path dir = Folder("read_back");
  for (const double west : {-180.0, 0.0}) {
    SCOPED_TRACE(west);
    const auto cells = SampleCells(west);
    ResultGrid grid;
    double low = 1e300, high = -1e300;
    for (const auto& [position, density] : cells) {
      grid.Add(position.first, position.second, density);
      low = std::min(low, density);
      high = std::max(high, density);
    }
    const std::string path = (dir / "density.nc").string();
    MessageLog messages;
    ASSERT_TRUE(grid.Write(path, messages.Sink(), {.history = "test"}));

    const auto info = nlohmann::json::parse(CommandOutput("gdalinfo -json " + path));
    EXPECT_EQ(info["driverShortName"], "netCDF");
    EXPECT_EQ(info["size"], nlohmann::json::array({360, 180}));
    EXPECT_EQ(info["geoTransform"], nlohmann::json::array({west, 1.0, 0.0, 90.0, 0.0, -1.0}));
    EXPECT_NE(info["coordinateSystem"]["wkt"].get<std::string>().find("ID[\"EPSG\",4326]"),
              std::string::npos);
    EXPECT_EQ(info["bands"][0]["type"], "Float64");
    EXPECT_EQ(info["bands"][0]["noDataValue"], "NaN");
    EXPECT_EQ(info["bands"][0]["unit"], "g/cm3");

    // name w e s n z0 z1 dx dy nx ny registration (1: pixel) type (1: geographic)
    std::istringstream gmt(CommandOutput("gmt grdinfo -C --FORMAT_FLOAT_OUT=%.17g " + path));
    std::string name;
    double w, e, s, n, z0, z1, dx, dy, nx, ny, registration, type;
    ASSERT_TRUE(gmt >> name >> w >> e >> s >> n >> z0 >> z1 >> dx >> dy >> nx >> ny >> registration >> type);
    EXPECT_EQ(std::vector<double>({w, e, s, n, dx, dy, nx, ny, registration, type}),
              std::vector<double>({west, west + 360, -90, 90, 1, 1, 360, 180, 1, 1}));
    EXPECT_EQ(z0, low);
    EXPECT_EQ(z1, high);

    // Every node as GDAL lists it, north row first, in full precision: the cell's density, NaN
    // where no cell was written.
    std::istringstream asc(
        CommandOutput("gdal_translate -q -of AAIGrid -co DECIMAL_PRECISION=17 " + path + " /vsistdout/"));
    std::string word;
    for (int i = 0; i < 12; ++i) asc >> word;  // six header lines of a key and a value
    std::size_t nodes = 0, blanks = 0;
    // (GDAL appends the .prj text after the nodes.)
    for (std::string z; nodes < 64800 && asc >> z; ++nodes) {
      const double lon = west + 0.5 + static_cast<double>(nodes % 360);
      const double lat = 89.5 - static_cast<double>(nodes / 360);
      const auto it = cells.find({lon, lat});
      if (z == "nan") {
        ++blanks;
        EXPECT_EQ(it, cells.end()) << lon << " " << lat;
      } else {
        ASSERT_NE(it, cells.end()) << lon << " " << lat;
        EXPECT_EQ(std::stod(z), it->second) << lon << " " << lat;
      }
    }
    EXPECT_EQ(nodes, 64800u);
    EXPECT_EQ(blanks, 64800u - cells.size());

    // GMT holds the nodes as 32-bit floats: every node and position as GMT lists them.
    std::istringstream xyz(CommandOutput("gmt grd2xyz --FORMAT_FLOAT_OUT=%.17g " + path));
    nodes = 0;
    for (std::string lon, lat, z; xyz >> lon >> lat >> z; ++nodes) {
      const auto it = cells.find({std::stod(lon), std::stod(lat)});
      if (z == "NaN") {
        EXPECT_EQ(it, cells.end()) << lon << " " << lat;
      } else {
        ASSERT_NE(it, cells.end()) << lon << " " << lat;
        EXPECT_EQ(std::stof(z), static_cast<float>(it->second)) << lon << " " << lat;
      }
    }
    EXPECT_EQ(nodes, 64800u);
    EXPECT_EQ(blanks, 64800u - cells.size());
  }
}

}  // namespace
}  // namespace crustdens

namespace crustdens {
namespace {

// The nine layer volumes of the cells as the netCDF grid's layer_volume(layer, lat, lon), read
// back by GDAL (one band a layer, north row first) and the layer names by the netCDF library; a
// cell written twice keeps its last volumes, as it keeps its last density. Other formats hold
// the density alone.
TEST(ResultGrid, LayerVolumesAsAThreeDimensionalVariable) {
  const fs::path dir = Folder("layer_volume");
  ResultGrid grid;
  const std::vector<std::pair<double, double>> centres = {{-179.5, -89.5}, {10.5, 45.5}, {179.5, 89.5}};
  auto volumesOf = [](std::size_t cell) {
    LayerVolumes v{};
    for (int k = 0; k < kLayerCount; ++k)
      v[static_cast<std::size_t>(k)] = k == 1 ? 0.0 : 1e9 * (cell + 1) + 1e7 * k + 0.25;
    return v;
  };
  grid.Add(10.5, 45.5, 9.0, LayerVolumes{});  // replaced below
  for (std::size_t i = 0; i < centres.size(); ++i)
    grid.Add(centres[i].first, centres[i].second, 2.0 + i, volumesOf(i));
  const std::string path = (dir / "density.nc").string();
  MessageLog messages;
  ASSERT_TRUE(grid.Write(path, messages.Sink())) << (messages.texts.empty() ? "" : messages.texts.front());

  RegisterGdalDrivers();
  GDALDatasetH volumes = GDALOpen(("NETCDF:\"" + path + "\":layer_volume").c_str(), GA_ReadOnly);
  ASSERT_NE(volumes, nullptr);
  ASSERT_EQ(GDALGetRasterCount(volumes), kLayerCount);
  EXPECT_EQ(GDALGetRasterXSize(volumes), 360);
  EXPECT_EQ(GDALGetRasterYSize(volumes), 180);
  for (int k = 0; k < kLayerCount; ++k) {
    GDALRasterBandH band = GDALGetRasterBand(volumes, k + 1);
    EXPECT_STREQ(GDALGetRasterUnitType(band), "m3");
    std::vector<double> values(360 * 180);
    ASSERT_EQ(GDALRasterIO(band, GF_Read, 0, 0, 360, 180, values.data(), 360, 180, GDT_Float64, 0, 0),
              CE_None);
    std::size_t cells = 0;
    for (std::size_t node = 0; node < values.size(); ++node) {
      if (std::isnan(values[node])) continue;
      const double lon = -179.5 + static_cast<double>(node % 360),
                   lat = 89.5 - static_cast<double>(node / 360);
      const auto at = std::find(centres.begin(), centres.end(), std::make_pair(lon, lat));
      ASSERT_NE(at, centres.end()) << lon << " " << lat;
      EXPECT_EQ(values[node],
                volumesOf(static_cast<std::size_t>(at - centres.begin()))[static_cast<std::size_t>(k)]);
      ++cells;
    }
    EXPECT_EQ(cells, centres.size()) << "layer " << k;
  }
  GDALClose(volumes);

  int id = -1, var = -1, dims[3] = {-1, -1, -1}, ndims = 0;
  ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &id), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(id, "layer_volume", &var), NC_NOERR);
  ASSERT_EQ(nc_inq_varndims(id, var, &ndims), NC_NOERR);
  ASSERT_EQ(ndims, 3);
  ASSERT_EQ(nc_inq_vardimid(id, var, dims), NC_NOERR);
  std::vector<std::string> dimNames;
  for (int dim : dims) {
    char name[NC_MAX_NAME + 1] = {};
    ASSERT_EQ(nc_inq_dimname(id, dim, name), NC_NOERR);
    dimNames.emplace_back(name);
  }
  EXPECT_EQ(dimNames, (std::vector<std::string>{"layer", "lat", "lon"}));
  int names = -1, lengthDim = -1;
  std::size_t length = 0;
  ASSERT_EQ(nc_inq_varid(id, "layer", &names), NC_NOERR);
  ASSERT_EQ(nc_inq_dimid(id, "layer_name_length", &lengthDim), NC_NOERR);
  ASSERT_EQ(nc_inq_dimlen(id, lengthDim, &length), NC_NOERR);
  std::vector<char> text(kLayerCount * length);
  ASSERT_EQ(nc_get_var_text(id, names, text.data()), NC_NOERR);
  nc_close(id);
  for (std::size_t k = 0; k < kLayerNames.size(); ++k)
    EXPECT_EQ(std::string(text.data() + k * length, strnlen(text.data() + k * length, length)),
              kLayerNames[k]);

  // A GeoTIFF holds one band, the density.
  const std::string tiff = (dir / "density.tif").string();
  ASSERT_TRUE(grid.Write(tiff, messages.Sink()));
  GDALDatasetH written = GDALOpen(tiff.c_str(), GA_ReadOnly);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(GDALGetRasterCount(written), 1);
  GDALClose(written);
}

// Cells of 2 arc-minutes make a grid whose layer volumes (9 x 10800 x 5400 doubles) exceed what a
// variable of a classic netCDF file may hold: the grid holds the density alone, and says so.
TEST(ResultGrid, LayerVolumesBeyondTheClassicFormatAreLeftOutWithAMessage) {
  const fs::path dir = Folder("layer_volume_too_large");
  ResultGrid grid(CellGrid::OfSize(1.0 / 30.0).value());
  LayerVolumes volumes{};
  volumes.fill(1e9);
  const double centre = 1.0 / 60.0;
  grid.Add(centre, centre, 2.5, volumes);
  const std::string path = (dir / "density.nc").string();
  MessageLog messages;
  ASSERT_TRUE(grid.Write(path, messages.Sink()));
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("holds the density alone: the layer volumes of 58320000 cells"),
            std::string::npos)
      << messages.texts[0];
  int id = -1, var = -1;
  ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &id), NC_NOERR);
  EXPECT_EQ(nc_inq_varid(id, "density", &var), NC_NOERR);
  EXPECT_EQ(nc_inq_varid(id, "layer_volume", &var), NC_ENOTVAR);
  nc_close(id);
}

// The file's format follows its whole layout: a grid whose variables each fit the classic format but
// together pass its 32-bit offsets (cells of 180/3664 degrees, the finest that keep their layer
// volumes, 2.1 GB) is written with 64-bit offsets, the volumes kept; a small grid stays classic.
TEST(ResultGrid, AGridBeyondTheClassicOffsetsIsWrittenWith64BitOffsets) {
  const fs::path dir = Folder("offsets");
  struct Case {
    double size;
    int format;
  } cases[] = {{1.0, NC_FORMAT_CLASSIC}, {180.0 / 3664.0, NC_FORMAT_64BIT_OFFSET}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const CellGrid cells = CellGrid::OfSize(c.size).value();
    ResultGrid grid(cells);
    LayerVolumes volumes{};
    for (std::size_t k = 0; k < volumes.size(); ++k) volumes[k] = 1e9 * static_cast<double>(k + 1);
    // The cell in the south-west corner of the grid.
    grid.Add(cells.Centre(-180.0, 0), cells.Centre(-90.0, 0), 2.5, volumes);
    const std::string path = (dir / "density.nc").string();
    MessageLog messages;
    ASSERT_TRUE(grid.Write(path, messages.Sink()));
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    int id = -1, format = -1, density = -1, layerVolume = -1;
    ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &id), NC_NOERR);
    EXPECT_EQ(nc_inq_format(id, &format), NC_NOERR);
    EXPECT_EQ(format, c.format);
    ASSERT_EQ(nc_inq_varid(id, "density", &density), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(id, "layer_volume", &layerVolume), NC_NOERR);
    double value = 0.0;
    const std::size_t corner[2] = {0, 0}, last[3] = {8, 0, 0};
    EXPECT_EQ(nc_get_var1_double(id, density, corner, &value), NC_NOERR);
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(nc_get_var1_double(id, layerVolume, last, &value), NC_NOERR);
    EXPECT_EQ(value, 9e9);
    nc_close(id);
    fs::remove(path);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace crustdens
