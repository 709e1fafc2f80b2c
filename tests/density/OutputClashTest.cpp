// The one rule both front ends follow for extra outputs (result grid, map): which of the run's
// files a path would replace, whatever the upper boundary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "density/OutputClash.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

TEST(OutputClash, NamesTheRunFileThePathWouldReplace) {
  const fs::path folder =
      fs::path(::testing::TempDir()) / ("crustdens_outputclash_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* name : {"bnds.dat", "rho.dat", "relief.grd"}) std::ofstream(folder / name) << name;
  fs::create_symlink(folder / "rho.dat", folder / "rho link.dat");
  const std::string f = folder.string();

  RunRequest request;
  request.boundariesPath = f + "/bnds.dat";
  request.densitiesPath = f + "/rho.dat";
  request.gridPath = f + "/relief.grd";
  request.outputPath = f + "/out.dat";  // not written yet
  struct Case {
    std::string path;
    UpperBoundary upper;
    std::optional<std::string> clash;
  } cases[] = {
      {f + "/./bnds.dat", UpperBoundary::ElevationGrid, request.boundariesPath},
      {f + "/rho link.dat", UpperBoundary::BottomWater, request.densitiesPath},
      {f + "/relief.grd", UpperBoundary::ElevationGrid, request.gridPath},
      // Not read with the bottom of the water as upper boundary, but still the user's grid.
      {f + "/relief.grd", UpperBoundary::BottomWater, request.gridPath},
      {f + "/sub/../out.dat", UpperBoundary::BottomWater, request.outputPath},
      {f + "/density.nc", UpperBoundary::ElevationGrid, std::nullopt},
      {f + "/density.nc", UpperBoundary::BottomWater, std::nullopt},
  };
  for (const Case& c : cases) {
    request.options.upperBoundary = c.upper;
    EXPECT_EQ(RunFileAt(c.path, request), c.clash) << c.path;
  }
  // No grid named: an empty path is nobody's file.
  request.gridPath.clear();
  EXPECT_EQ(RunFileAt(f + "/relief.grd", request), std::nullopt);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace crustdens
