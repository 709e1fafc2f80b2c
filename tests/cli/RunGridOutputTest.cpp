// crustdens run --grid-output: the cells of the text output as a netCDF grid, read back with
// GDAL and GMT; refused paths; no grid after a run that ended early; and the whole way from the
// public CRUST1.0 files and a relief grid to a result grid.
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

// The result grid against the run's text output, node by node as GDAL lists them (north row
// first, full precision), and its frame as gdalinfo and GMT report it.
void ExpectGridHoldsTheTextOutput(const fs::path& grid, const fs::path& textOutput,
                                  std::size_t cellsWritten) {
  const auto cells = TextOutputCells(textOutput);
  ASSERT_EQ(cells.size(), cellsWritten);
  const auto info = nlohmann::json::parse(CommandOutput("gdalinfo -json '" + grid.string() + "'"));
  EXPECT_EQ(info["size"], nlohmann::json::array({360, 180}));
  EXPECT_EQ(info["geoTransform"], nlohmann::json::array({-180.0, 1.0, 0.0, 90.0, 0.0, -1.0}));
  EXPECT_EQ(info["bands"][0]["unit"], "g/cm3");
  std::istringstream gmt(CommandOutput("gmt grdinfo -C '" + grid.string() + "'"));
  std::string name;
  double w, e, s, n, z0, z1, dx, dy, nx, ny, registration, type;
  ASSERT_TRUE(gmt >> name >> w >> e >> s >> n >> z0 >> z1 >> dx >> dy >> nx >> ny >> registration >> type);
  EXPECT_EQ(std::vector<double>({w, e, s, n, dx, dy, nx, ny, registration, type}),
            std::vector<double>({-180, 180, -90, 90, 1, 1, 360, 180, 1, 1}));

  std::istringstream asc(CommandOutput("gdal_translate -q -of AAIGrid -co DECIMAL_PRECISION=17 '" +
                                       grid.string() + "' /vsistdout/"));
  std::string word;
  for (int i = 0; i < 12; ++i) asc >> word;
  std::size_t node = 0, values = 0;
  for (std::string z; node < 64800 && asc >> z; ++node) {
    const std::pair<double, double> centre{-179.5 + static_cast<double>(node % 360),
                                           89.5 - static_cast<double>(node / 360)};
    const auto it = cells.find(centre);
    if (z == "nan") {
      EXPECT_EQ(it, cells.end()) << centre.first << " " << centre.second;
      continue;
    }
    ++values;
    ASSERT_NE(it, cells.end()) << centre.first << " " << centre.second;
    EXPECT_NEAR(std::stod(z), it->second, 0.0005 + 1e-12) << centre.first << " " << centre.second;
  }
  EXPECT_EQ(node, 64800u);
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
                        "--output out.dat --grid-output density.nc" +
                            kAlsoMap);
  ASSERT_EQ(r.status, 0) << r.err;
  // The map listens to the same cells.
  if (!kAlsoMap.empty()) {
    EXPECT_GT(fs::file_size(folder / "map.png"), 0u);
  }
  const auto json = nlohmann::json::parse(r.out);
  ExpectGridHoldsTheTextOutput(folder / "density.nc", folder / "out.dat",
                               json["cells_written"].get<std::size_t>());
  EXPECT_NE(
      CommandOutput("gdalinfo '" + (folder / "density.nc").string() + "'")
          .find("history=crustdens run --type crust --upper water --boundaries bnds.dat --densities rho.dat"),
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
  if (!fs::exists(kShared / "crust1.bnds")) GTEST_SKIP() << "no shared data in " << kShared;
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

}  // namespace
