// crustdens run --grid-output: the cells of the text output as a netCDF grid, read back with
// GDAL and GMT; refused paths; no grid after a run that ended early; the whole way from the
// public CRUST1.0 files and a relief grid to a result grid; and a regional model of 0.5-degree
// cells over a relief grid to a 0.5-degree grid.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRuns.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(CRUSTDENS_BINARY_DIR) / "src" / "cli" / "crustdens";
const fs::path kSample = fs::path(CRUSTDENS_BINARY_DIR) / "src" / "tools" / "crustdens-sample";
const fs::path kRunData = fs::path(CRUSTDENS_TEST_DATA) / "run";
const fs::path kShared = CRUSTDENS_SHARED_DATA;

fs::path TempFolder() { return crustdens::testfiles::FreshTestFolder("crustdens_grid_output_"); }

using crustdens::testfiles::ReadBytes;

using Result = crustdens::testfiles::ProgramResult;

Result Call(const fs::path& folder, const std::string& arguments) {
  return crustdens::testfiles::RunInFolder(folder, fmt::format("'{}' {}", kProgram.string(), arguments));
}

using crustdens::testfiles::CommandOutput;
using crustdens::testfiles::TextOutputCells;

// The netCDF result grid of cells `size` degrees on a side against the run's text output, node by node
// as GDAL lists them (north row first, full precision), and its frame as gdalinfo and GMT report
// it. The text output's centres are written with three decimals: sizes down to 0.25 degrees.
void ExpectGridHoldsTheTextOutput(const fs::path& grid, const fs::path& textOutput, std::size_t cellsWritten,
                                  double size = 1.0) {
  const auto cells = TextOutputCells(textOutput);
  ASSERT_EQ(cells.size(), cellsWritten);
  const auto columns = static_cast<std::size_t>(360.0 / size), rows = columns / 2;
  const std::string gdalName = crustdens::testfiles::DensityGridName(grid);
  const auto info = nlohmann::json::parse(CommandOutput("gdalinfo -json '" + gdalName + "'"));
  EXPECT_EQ(info["size"], nlohmann::json::array({columns, rows}));
  EXPECT_EQ(info["geoTransform"], nlohmann::json::array({-180.0, size, 0.0, 90.0, 0.0, -size}));
  EXPECT_EQ(info["bands"][0]["unit"], "g/cm3");
  // GMT takes a file with a 3-D variable (layer_volume) for a data cube unless told the variable.
  std::istringstream gmt(CommandOutput("gmt grdinfo -C '" + grid.string() + "?density'"));
  std::string name;
  double w, e, s, n, z0, z1, dx, dy, nx, ny, registration, type;
  ASSERT_TRUE(gmt >> name >> w >> e >> s >> n >> z0 >> z1 >> dx >> dy >> nx >> ny >> registration >> type);
  EXPECT_EQ(std::vector<double>({w, e, s, n, dx, dy, nx, ny, registration, type}),
            std::vector<double>({-180, 180, -90, 90, size, size, static_cast<double>(columns),
                                 static_cast<double>(rows), 1, 1}));

  std::istringstream asc(
      CommandOutput("gdal_translate -q -of AAIGrid -co DECIMAL_PRECISION=17 '" + gdalName + "' /vsistdout/"));
  std::string word;
  for (int i = 0; i < 12; ++i) asc >> word;
  std::size_t node = 0, values = 0;
  for (std::string z; node < columns * rows && asc >> z; ++node) {
    const std::pair<double, double> centre{-180.0 + size / 2 + static_cast<double>(node % columns) * size,
                                           90.0 - size / 2 - static_cast<double>(node / columns) * size};
    const auto it = cells.find(centre);
    if (z == "nan") {
      EXPECT_EQ(it, cells.end()) << centre.first << " " << centre.second;
      continue;
    }
    ++values;
    ASSERT_NE(it, cells.end()) << centre.first << " " << centre.second;
    EXPECT_NEAR(std::stod(z), it->second, 0.0005 + 1e-12) << centre.first << " " << centre.second;
  }
  EXPECT_EQ(node, columns * rows);
  EXPECT_EQ(values, cellsWritten);
}

#ifdef CRUSTDENS_WITH_MAP
const std::string kAlsoMap = " --map map.png";
#else
const std::string kAlsoMap;
#endif

TEST(RunGridOutput, TheWrittenCellsAsAGrid) {
  const fs::path folder = TempFolder();
  for (const char* name : {"bnds.dat", "rho.dat"}) fs::copy_file(kRunData / name, folder / name);
  const Result r = Call(folder,
                        "run --boundaries bnds.dat --densities rho.dat --type crust --upper water --json "
                        "--layers upcrust,lowcrust --output out.dat --grid-output density.nc" +
                            kAlsoMap);
  ASSERT_EQ(r.status, 0) << r.err;
  // The map listens to the same cells.
  if (!kAlsoMap.empty()) {
    EXPECT_GT(fs::file_size(folder / "map.png"), 0u);
  }
  const auto json = nlohmann::json::parse(r.out);
  ExpectGridHoldsTheTextOutput(folder / "density.nc", folder / "out.dat",
                               json["cells_written"].get<std::size_t>());
  EXPECT_NE(CommandOutput("gdalinfo '" + (folder / "density.nc").string() + "'")
                .find("history=crustdens run --type crust --upper water --layers upcrust,lowcrust "
                      "--boundaries bnds.dat "
                      "--densities rho.dat"),
            std::string::npos);
}

TEST(RunGridOutput, NeverOverwritesWhatTheRunReadsOrWrites) {
  const fs::path folder = TempFolder();
  for (const char* name : {"bnds.dat", "rho.dat"}) fs::copy_file(kRunData / name, folder / name);
  const std::string bnds = ReadBytes(folder / "bnds.dat");
  const std::string base = "run --boundaries bnds.dat --densities rho.dat --upper water --output out.dat ";
  // An input file: refused before the run, like any usage error.
  Result r = Call(folder, base + "--grid-output ./bnds.dat");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--grid-output"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(folder / "bnds.dat"), bnds);
  EXPECT_FALSE(fs::exists(folder / "out.dat"));
  // The grid named beside --upper water is not read, but it is still the user's grid.
  fs::copy_file(kRunData / "bnds.dat", folder / "relief.grd");
  r = Call(folder, base + "--grid relief.grd --grid-output ./relief.grd");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("names relief.grd"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(folder / "relief.grd"), bnds);
  // The text output in another spelling, before the run has created it: refused the same way.
  r = Call(folder, base + "--grid-output ./out.dat");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("names out.dat"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(folder / "out.dat"));
  // The text output through a link to a file the run has not created yet, named as that file.
  fs::create_symlink("later.nc", folder / "link.nc");
  r = Call(folder,
           "run --boundaries bnds.dat --densities rho.dat --upper water --output link.nc "
           "--grid-output later.nc");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("--grid-output: names link.nc"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(folder / "later.nc"));
}

TEST(RunGridOutput, NoGridAfterARunThatEndedEarly) {
  const fs::path folder = TempFolder();
  const Result r =
      Call(folder, fmt::format("run --boundaries '{}' --densities '{}' --upper water --output out.dat "
                               "--grid-output density.nc",
                               (kRunData / "bnds.dat").string(), (kRunData / "rho_mismatch3.dat").string()));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Different longitude or latitude"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(folder / "density.nc"));
}

// The whole workflow on the real files: CRUST1.0 imported, a topographic run on the 1-degree
// relief grid read through GDAL, and the result grid.
TEST(RunGridOutputRealFiles, FromCrust1AndReliefToAResultGrid) {
  CRUSTDENS_REQUIRE_REAL_DATA(kShared / "crust1.bnds");
  const fs::path folder = TempFolder();
  Result r = Call(folder, fmt::format("import-crust1 --bnds '{}' --rho '{}' --boundaries crust1_bnds.dat "
                                      "--densities crust1_rho.dat --bottom-thickness 10000",
                                      (kShared / "crust1.bnds").string(), (kShared / "crust1.rho").string()));
  ASSERT_EQ(r.status, 0) << r.err;
  r = Call(folder,
           fmt::format("run --boundaries crust1_bnds.dat --densities crust1_rho.dat --grid '{}' --json "
                       "--grid-output topo.nc",
                       (kShared / "derived" / "etopo60_pm180.nc").string()));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto json = nlohmann::json::parse(r.out);
  EXPECT_GT(json["cells_written"].get<std::size_t>(), 10000u);  // the land cells
  ExpectGridHoldsTheTextOutput(folder / "topo.nc", folder / json["output"].get<std::string>(),
                               json["cells_written"].get<std::size_t>());
}

// The lines of a model file whose centre lies in [west, east] x [south, north], header kept.
void KeepRegion(const fs::path& from, const fs::path& to, double west, double east, double south,
                double north) {
  std::ifstream in(from);
  std::ofstream out(to);
  std::string line;
  std::getline(in, line);
  out << line << '\n';
  while (std::getline(in, line)) {
    double lon = 0.0, lat = 0.0;
    std::istringstream(line) >> lon >> lat;
    if (lon >= west && lon <= east && lat >= south && lat <= north) out << line << '\n';
  }
}

// A regional model of 0.5-degree cells (cut from the sample's global one) over the sample's
// 15 arc-minute relief: the run takes each cell's own 2 x 2 squares of the grid, and the result
// grid is a 0.5-degree grid holding the output's densities.
TEST(RunGridOutput, RegionalHalfDegreeModelToAHalfDegreeGrid) {
  const fs::path folder = TempFolder();
  ASSERT_EQ(std::system(fmt::format("'{}' '{}' --cell-size 0.5 >/dev/null", kSample.string(),
                                    (folder / "sample").string())
                            .c_str()),
            0);
  KeepRegion(folder / "sample" / "model_bnds.dat", folder / "bnds.dat", 0.0, 30.0, 35.0, 60.0);
  KeepRegion(folder / "sample" / "model_rho.dat", folder / "rho.dat", 0.0, 30.0, 35.0, 60.0);
  const std::string run =
      "run --boundaries bnds.dat --densities rho.dat --grid sample/etopo15.grd --json --output out.dat ";
  Result r = Call(folder, run + "--cell-size 0.5 --grid-output density.nc");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["cell_size"], 0.5);
  EXPECT_EQ(json["cells_outside_grid"], 0);
  EXPECT_GT(json["cells_written"].get<std::size_t>(), 200u);  // the land of the region
  // The header lines the region keeps are said, the first of each file with its reason.
  EXPECT_TRUE(r.err.starts_with("crustdens: Line 1 of bnds.dat is not read: it is a header line")) << r.err;
  EXPECT_TRUE(
      r.err.ends_with(". 1 line pairs were not read as cells (header lines, short or overlong lines, "
                      "numbers that do not parse)\n"))
      << r.err;
  ExpectGridHoldsTheTextOutput(folder / "density.nc", folder / "out.dat",
                               json["cells_written"].get<std::size_t>(), 0.5);
  EXPECT_NE(CommandOutput("gdalinfo '" + (folder / "density.nc").string() + "'")
                .find("title=Volume-weighted mean density per 0.5 x 0.5 degree cell"),
            std::string::npos);
  // The size typed in any of its forms, or none (the model's own, read from its centres), gives
  // the same run.
  for (const char* given : {"", "--cell-size 1/2", "--cell-size +0.5", "--cell-size 0.50000"}) {
    const Result same = Call(folder, run + given);
    ASSERT_EQ(same.status, 0) << given << ": " << same.err;
    const auto sameJson = nlohmann::json::parse(same.out);
    EXPECT_EQ(sameJson["cell_size"], 0.5) << given;
    EXPECT_EQ(sameJson["total_volume_m3"], json["total_volume_m3"]) << given;
    // The header lines of both files, said once; nothing else.
    EXPECT_EQ(std::count(same.err.begin(), same.err.end(), '\n'), 1) << given << same.err;
    EXPECT_NE(same.err.find("Line 1 of bnds.dat is not read: it is a header line"), std::string::npos)
        << given;
  }
  // Read as 1-degree cells, each cell spans four times the area: the volumes grow about as much.
  const std::string before = ReadBytes(folder / "out.dat");
  r = Call(folder, run + "--cell-size 1");
  ASSERT_EQ(r.status, 0) << r.err;
  const double oneDegreeVolume = nlohmann::json::parse(r.out)["total_volume_m3"].get<double>();
  // Every centre read (60 x 50 cells of the region) is said to lie off the 1-degree cells.
  EXPECT_NE(r.err.find("3000 cells have a centre that is not the centre of a 1 x 1 degree cell"),
            std::string::npos)
      << r.err;
  EXPECT_GT(oneDegreeVolume / json["total_volume_m3"].get<double>(), 2.5);
  // and the centres are no 1-degree cell centres: with a result grid or a map asked for, the run is
  // refused once the centres are read, before the grid is opened or any file written.
  ASSERT_EQ(Call(folder, run).status, 0);
  const std::string kept = ReadBytes(folder / "out.dat");
  EXPECT_EQ(kept, before);
  for (const char* asked : {"--grid-output one.nc", "--map one.png"}) {
    r = Call(folder, run + "--cell-size 1 " + asked);
    EXPECT_EQ(r.status, 1) << asked;
    EXPECT_NE(r.err.find("The model's centres do not fit 1 x 1 degree cells (longitude 0.25 is none of their "
                         "centres)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "") << asked;
    EXPECT_FALSE(fs::exists(folder / "one.nc"));
    EXPECT_FALSE(fs::exists(folder / "one.png"));
    EXPECT_EQ(ReadBytes(folder / "out.dat"), kept) << asked;
  }
}

// --cell-size must tile the globe: anything else is a usage error before any file is touched.
TEST(RunGridOutput, CellSizesThatDoNotTileTheGlobeAreRefused) {
  const fs::path folder = TempFolder();
  for (const char* name : {"bnds.dat", "rho.dat"}) fs::copy_file(kRunData / name, folder / name);
  for (const char* size : {"0", "-1", "0.7", "7", "360", "0.001", "nan", "inf", "1deg", "''"}) {
    const Result r = Call(folder, fmt::format("run --boundaries bnds.dat --densities rho.dat --upper water "
                                              "--output out.dat --cell-size {}",
                                              size));
    EXPECT_EQ(r.status, 2) << size;
    EXPECT_NE(r.err.find("--cell-size: must be a cell size in degrees that divides both 360 and 180"),
              std::string::npos)
        << size << ": " << r.err;
    EXPECT_FALSE(fs::exists(folder / "out.dat")) << size;
  }
}

// Sizes as users type them: a sign, a fraction, or decimals a little off (within a millionth of a
// degree), which are taken as the size they stand for and said with the size used.
TEST(RunGridOutput, CellSizesAsTyped) {
  const fs::path folder = TempFolder();
  for (const char* name : {"bnds.dat", "rho.dat"}) fs::copy_file(kRunData / name, folder / name);
  struct Case {
    const char* typed;
    const char* said;  // on stderr; empty: nothing
  } cases[] = {
      {"+1", ""},
      {"2/2", ""},
      {"1.0000004", "crustdens: --cell-size 1.0000004 is taken as 1 degree (360 / 360)\n"},
      {"0.9999991", "crustdens: --cell-size 0.9999991 is taken as 1 degree (360 / 360)\n"},
  };
  for (const Case& c : cases) {
    const Result r = Call(folder, fmt::format("run --boundaries bnds.dat --densities rho.dat --upper water "
                                              "--output out.dat --json --cell-size {}",
                                              c.typed));
    ASSERT_EQ(r.status, 0) << c.typed << ": " << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["cell_size"], 1.0) << c.typed;
    EXPECT_EQ(r.err, c.said) << c.typed;
  }
}

}  // namespace
