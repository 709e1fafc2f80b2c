// The one rule both front ends follow for extra outputs (result grid, map): which of the run's
// files a path would replace, whatever the upper boundary, and which targets are refused at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "TestFiles.h"
#include "output/OutputClash.h"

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

TEST(OutputClash, RefusesExtraOutputTargetsInOrder) {
  const fs::path folder = testfiles::FreshTestFolder("crustdens_outputclash_");
  fs::create_directories(folder / "a folder.nc");
  std::ofstream(folder / "bnds.dat") << "b";
  std::ofstream(folder / "old.nc") << "an earlier grid";
  const std::string f = folder.string();
  RunRequest request;
  request.boundariesPath = f + "/bnds.dat";
  request.outputPath = f + "/out.dat";
  using Kind = ExtraOutputProblem::Kind;
  struct Case {
    std::string path;
    bool formatNamed;
    std::string otherOutput;
    std::optional<Kind> kind;
    std::string detail;  // checked when not empty
  } cases[] = {
      // A run file wins over every later question, even with a name of no format.
      {f + "/./bnds.dat", false, "", Kind::RunFile, request.boundariesPath},
      {f + "/density.png", true, f + "/sub/../density.png", Kind::OtherOutput, f + "/sub/../density.png"},
      {f + "/density.png", true, f + "/density.nc", std::nullopt, ""},
      {f + "/density.txt", false, "", Kind::FormatUnnamed, ""},
      {f + "/a folder.nc", true, "", Kind::NotReplaceable, ""},
      {f + "/old.nc", true, "", std::nullopt, ""},  // a regular file is replaced whole
      {f + "/new.nc", true, "", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto problem = ExtraOutputTargetProblem(c.path, c.formatNamed, request, c.otherOutput);
    ASSERT_EQ(problem.has_value(), c.kind.has_value()) << c.path;
    if (!problem) continue;
    EXPECT_EQ(problem->kind, *c.kind) << c.path;
    if (!c.detail.empty()) {
      EXPECT_EQ(problem->detail, c.detail) << c.path;
    }
    if (problem->kind == Kind::NotReplaceable) {
      EXPECT_FALSE(problem->detail.empty()) << c.path;
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace crustdens
