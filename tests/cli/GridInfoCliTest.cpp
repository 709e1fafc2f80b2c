// crustdens grid-info as a user calls it: the built program, its exit status, its output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

ProgramRun Crustdens(const std::string& arguments) {
  const std::string program = std::string(CRUSTDENS_BINARY_DIR) + "/src/cli/crustdens";
  const std::string errPath =
      std::string(CRUSTDENS_BINARY_DIR) + "/grid-info-test." + std::to_string(::getpid()) + ".stderr";
  const std::string command = Quoted(program) + " " + arguments + " 2>" + Quoted(errPath);
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), got);
  const int wait = ::pclose(pipe);
  run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  std::ifstream err(errPath);
  std::stringstream text;
  text << err.rdbuf();
  run.err = text.str();
  return run;
}

std::string Fixture(const char* name) { return std::string(CRUSTDENS_TEST_DATA) + "/textgrids/" + name; }

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(GridInfo, JsonCarriesTheContractKeysAndTheFigures) {
  const ProgramRun run = Crustdens("grid-info --json " + Quoted(Fixture("relief-gmt.asc")));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const nlohmann::ordered_json out = nlohmann::ordered_json::parse(run.out);
  std::vector<std::string> keys;
  for (const auto& item : out.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "nx", "ny", "xmin", "xmax", "ymin", "ymax", "dx", "dy",
                                            "zmin", "zmax", "zmean", "zstddev", "blank_count"}));
  EXPECT_EQ(out["format"], "esri-ascii");
  EXPECT_EQ(out["nx"], 13);
  EXPECT_EQ(out["ny"], 9);
  EXPECT_EQ(out["xmin"], -3.0);
  EXPECT_EQ(out["xmax"], 3.0);
  EXPECT_EQ(out["ymin"], 40.0);
  EXPECT_EQ(out["ymax"], 44.0);
  EXPECT_EQ(out["dx"], 0.5);
  EXPECT_EQ(out["zmin"], -2394.25);
  EXPECT_EQ(out["zmax"], 2093.75);
  EXPECT_EQ(out["blank_count"], 1);
  // gdalinfo -stats: mean 229.6680155787, population standard deviation 1388.6911240324 of 116.
  EXPECT_NEAR(out["zmean"].get<double>(), 229.6680155787, 1e-8);
  EXPECT_NEAR(out["zstddev"].get<double>(), 1388.6911240324 * std::sqrt(116.0 / 115.0), 1e-7);
}

TEST(GridInfo, NamesEachFormat) {
  struct Case {
    const char* file;
    const char* format;
  } cases[] = {
      {"textgrids/relief-gsag.grd", "surfer-ascii"},   {"textgrids/relief-aaigrid.asc", "esri-ascii"},
      {"surface/surface_gdal.s7.grd", "surfer7"},      {"surface/surface_gdal.s6.grd", "surfer6"},
      {"surface/surface_rows.geosoft.grd", "geosoft"}, {"gdal/surface_gmt.nc", "gdal:netCDF"},
      {"gdal/surface_area.tif", "gdal:GTiff"},
  };
  for (const Case& c : cases) {
    const ProgramRun run =
        Crustdens("grid-info --json " + Quoted(std::string(CRUSTDENS_TEST_DATA) + "/" + c.file));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["format"], c.format);
  }
}

TEST(GridInfo, PrintsTheFieldsAsText) {
  const ProgramRun run = Crustdens("grid-info " + Quoted(Fixture("relief-gsag.grd")));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("format      surfer-ascii\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("nx          13\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("xmin        -3\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("dx          0.5\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("blank_count 1\n"), std::string::npos) << run.out;
}

// A grid of more than 2^32 nodes, every one blank: a VRT band without sources (all 0) whose
// no-data value is 0, 80000 x 54000 nodes. Its blank count is whole, not wrapped at 32 bits.
TEST(GridInfo, CountsMoreBlanksThanThirtyTwoBitsHold) {
  const std::string path =
      WriteFile("grid-info-4e9-blanks.vrt",
                "<VRTDataset rasterXSize=\"80000\" rasterYSize=\"54000\"><SRS>EPSG:4326</SRS>"
                "<GeoTransform>-180,0.0045,0,90,0,-0.0033333333333333335</GeoTransform>"
                "<VRTRasterBand dataType=\"Int16\" "
                "band=\"1\"><NoDataValue>0</NoDataValue></VRTRasterBand></VRTDataset>\n");
  const ProgramRun run = Crustdens("grid-info --json " + Quoted(path));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto info = nlohmann::json::parse(run.out);
  EXPECT_EQ(info.at("blank_count").get<std::uint64_t>(), std::uint64_t{80000} * 54000);
}

TEST(GridInfo, ExitsWithOneWhenNoReaderTakesTheFile) {
  const std::string path = WriteFile("grid-info-not-a-grid.txt", "hello\n");
  const ProgramRun run = Crustdens("grid-info --json " + Quoted(path));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "crustdens: Grid file is in none of the known grid formats: " + path +
                ". Read are Surfer 7, Surfer 6 binary, Surfer ASCII, ESRI ASCII and Geosoft binary grids, "
                "and through GDAL netCDF, GMT grids, GeoTIFF and the other rasters GDAL opens; write the "
                "grid in one of them, e.g. gdal_translate -of GS7BG " +
                path + " grid.grd\n");
}

TEST(GridInfo, ExitsWithOneAndSaysWhyForADamagedGrid) {
  const std::string path = WriteFile("grid-info-damaged.asc",
                                     "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5\n");
  const ProgramRun run = Crustdens("grid-info " + Quoted(path));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "crustdens: Grid file " + path + " ends early: node row 2 of 2 is incomplete\n");
}

TEST(GridInfo, ExitsWithOneForAFileThatCannotBeOpened) {
  const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/no/such/grid.grd";
  const ProgramRun run = Crustdens("grid-info " + Quoted(path));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "crustdens: Error by opening file " + path + ": No such file or directory\n");
}

// The statistics of 0, 1 and 2 valid nodes: undefined ("n/a", null), the node itself with a
// deviation of 0, and the sample standard deviation, whose kind the text names.
TEST(GridInfo, StatisticsOfNoneOneAndTwoValidNodes) {
  struct Case {
    const char* nodes;
    const char* text;  // the zmin .. zstddev lines
    nlohmann::json zmean, zstddev;
  } cases[] = {
      {"-9999 -9999\n-9999 -9999\n",
       "zmin        n/a\nzmax        n/a\nzmean       n/a\nzstddev     n/a\nblank_count 4\n", nullptr,
       nullptr},
      {"-9999 -9999\n1.25 -9999\n",
       "zmin        1.25\nzmax        1.25\nzmean       1.25\nzstddev     0 (sample standard deviation, n - "
       "1)\n",
       1.25, 0.0},
      // (1 + 4) / 2; sqrt(((1 - 2.5)^2 + (4 - 2.5)^2) / (2 - 1)).
      {"-9999 4\n1 -9999\n",
       "zmean       2.5\nzstddev     2.12132034355964 (sample standard deviation, n - 1)\n", 2.5,
       std::sqrt(4.5)},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = WriteFile(
        "grid-info-valid-" + std::to_string(n++) + ".asc",
        std::string("ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n") +
            c.nodes);
    const ProgramRun text = Crustdens("grid-info " + Quoted(path));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(c.text), std::string::npos) << text.out;
    const ProgramRun json = Crustdens("grid-info --json " + Quoted(path));
    ASSERT_EQ(json.status, 0) << json.err;
    const auto info = nlohmann::json::parse(json.out);
    EXPECT_EQ(info.at("zmean"), c.zmean);
    if (c.zstddev.is_null()) {
      EXPECT_TRUE(info.at("zstddev").is_null());
      EXPECT_TRUE(info.at("zmin").is_null());
      EXPECT_TRUE(info.at("zmax").is_null());
    } else {
      EXPECT_NEAR(info.at("zstddev").get<double>(), c.zstddev.get<double>(), 1e-15);
    }
  }
}

// A netCDF variable named in GMT's or GDAL's spelling is read; the file alone, with two grids and
// neither named as elevations, is refused with their names and the way to choose.
TEST(GridInfo, ANetcdfVariableIsChosenByName) {
  const std::string file = std::string(CRUSTDENS_TEST_DATA) + "/gdal/surface_two_grids.nc";
  for (const std::string& path : {file + "?surface", "NETCDF:\"" + file + "\":bed"}) {
    const ProgramRun run = Crustdens("grid-info --json " + Quoted(path));
    ASSERT_EQ(run.status, 0) << path << ": " << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["format"], "gdal:netCDF");
    EXPECT_EQ(nlohmann::json::parse(run.out)["nx"], 5);
  }
  const ProgramRun refused = Crustdens("grid-info " + Quoted(file));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "crustdens: Grid file " + file +
                " holds 2 grids (bed [5x5], surface [5x5]) and none is plainly the elevations; name the "
                "variable to read as " +
                file + "?NAME or NETCDF:\"" + file + "\":NAME, e.g. " + file + "?bed\n");
}

// A run reads its grid from a netCDF variable named in the path as from the file of that grid alone.
TEST(GridInfo, ARunTakesANetcdfVariableAsItsGrid) {
  const std::string data = std::string(CRUSTDENS_TEST_DATA) + "/run/";
  const std::string netcdf = std::string(CRUSTDENS_BINARY_DIR) + "/grid-info-hill.nc";
  ASSERT_EQ(
      std::system(
          ("gdal_translate -q -of netCDF " + Quoted(data + "hill_esri.asc") + " " + Quoted(netcdf)).c_str()),
      0);
  const std::string model = "run --boundaries " + Quoted(data + "bnds.dat") + " --densities " +
                            Quoted(data + "rho.dat") + " --type crust --json --grid ";
  const ProgramRun plain =
      Crustdens(model + Quoted(data + "hill_esri.asc") + " --output " + Quoted(netcdf + ".a.dat"));
  const ProgramRun chosen =
      Crustdens(model + Quoted(netcdf + "?Band1") + " --output " + Quoted(netcdf + ".b.dat"));
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  const double expected = nlohmann::json::parse(plain.out)["weighted_density"].get<double>();
  EXPECT_NEAR(nlohmann::json::parse(chosen.out)["weighted_density"].get<double>(), expected,
              1e-12 * expected);
  EXPECT_EQ(nlohmann::json::parse(chosen.out)["cells_written"],
            nlohmann::json::parse(plain.out)["cells_written"]);
}

TEST(GridInfo, UsageErrorsExitWithTwo) {
  EXPECT_EQ(Crustdens("grid-info").status, 2);
  EXPECT_EQ(Crustdens("grid-info --no-such-option x").status, 2);
}

}  // namespace
