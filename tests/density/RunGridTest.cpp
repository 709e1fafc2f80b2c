// Density runs with the elevation grid as upper boundary, on a small grid written by GMT in two
// formats (recipe in tests/data/run/README.md): the run streams it and computes every cell over it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/Messages.h"
#include "density/CellDensity.h"
#include "density/CellPairs.h"
#include "density/OutputFile.h"
#include "density/RunEngine.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(CRUSTDENS_TEST_DATA) / "run";

fs::path TempFolder() { return crustdens::testfiles::FreshTestFolder("crustdens_"); }

using crustdens::testfiles::ReadBytes;

// The relief GMT evaluated into the fixtures: a hill of 1500 m at (11, 45.5) on a floor of
// -300 m, quarter-degree nodes over longitude 8 to 14 and latitude 43 to 48.
std::unique_ptr<GridImport> FormulaGrid() {
  auto grid = std::make_unique<GridImport>(MessageSink{});
  grid->nx = 25;
  grid->ny = 21;
  grid->xmin = 8.0;
  grid->ymin = 43.0;
  grid->dx = grid->dy = 0.25;
  grid->formatCode = kFormatSurfer7;
  EXPECT_TRUE(grid->DeriveFromSpacing());
  for (std::uint32_t ix = 0; ix < grid->nx; ++ix) {
    for (std::uint32_t iy = 0; iy < grid->ny; ++iy) {
      const double x = 8.0 + 0.25 * ix - 11.0;
      const double y = 43.0 + 0.25 * iy - 45.5;
      grid->data[ix][iy] = static_cast<float>(std::exp(-(x * x + y * y) / 2.0) * 1500.0 - 300.0);
    }
  }
  return grid;
}

// The run over the cell pairs of the fixture files, computed here cell by cell over grid.
struct Expected {
  std::string output{kOutputHeader};
  RunTotals totals;
};

Expected ExpectedRun(const RunOptions& options, const GridImport& grid) {
  const CellGeometry geometry(kEarthRadius);
  const GridTopography topography(kEarthRadius, grid);
  std::ifstream boundaries(kData / "bnds_grid.dat");
  std::ifstream densities(kData / "rho_grid.dat");
  Expected expected;
  std::string b, d;
  while (std::getline(boundaries, b) && std::getline(densities, d)) {
    CellPair pair;
    EXPECT_EQ(ParsePair(b, d, '.', pair), PairKind::Cell);
    const CellOutcome cell = EvaluateCell(options, pair.boundary, pair.density, {geometry, &topography});
    cell.average.AddTo(expected.totals);
    if (!cell.result.accepted) continue;
    expected.output +=
        CellLine(pair.boundary.lon, pair.boundary.lat, pair.boundary.bound[1], cell.result.density);
    expected.totals.totalVolume += cell.result.volume;
    expected.totals.weightedSum += cell.result.volume * cell.result.density;
  }
  return expected;
}

struct Recorded {
  RunReport report;
  std::vector<std::string> messages;
};

Recorded RunRecorded(const RunRequest& request) {
  Recorded recorded;
  RunCallbacks callbacks;
  callbacks.messages = [&recorded](std::string_view text) { recorded.messages.emplace_back(text); };
  std::vector<RunPhase> phases;
  callbacks.progress = [&phases](RunPhase phase, double) { phases.push_back(phase); };
  recorded.report = RunDensity(request, callbacks);
  if (recorded.report.outcome == RunOutcome::Completed) {
    // The phases in their order, each reported at least once.
    EXPECT_TRUE(std::is_sorted(phases.begin(), phases.end()));
    EXPECT_EQ(phases.front(), RunPhase::ReadingCells);
    EXPECT_NE(std::find(phases.begin(), phases.end(), RunPhase::GridPass), phases.end());
    EXPECT_EQ(phases.back(), RunPhase::WritingCells);
  }
  return recorded;
}

RunRequest GridRequest(const std::string& grid, const fs::path& output, DensityType type) {
  RunRequest request;
  request.boundariesPath = (kData / "bnds_grid.dat").string();
  request.densitiesPath = (kData / "rho_grid.dat").string();
  request.gridPath = (kData / grid).string();
  request.outputPath = output.string();
  request.options.densityType = type;
  request.options.upperBoundary = UpperBoundary::ElevationGrid;
  return request;
}

TEST(RunWithGrid, BothDensityTypesInTwoFormats) {
  const fs::path output = TempFolder() / "out.dat";
  const auto formula = FormulaGrid();
  for (const char* grid : {"hill_surfer6.grd", "hill_esri.asc"}) {
    for (DensityType type : {DensityType::Crust, DensityType::Topo}) {
      SCOPED_TRACE(std::string(grid) + (type == DensityType::Crust ? " crust" : " topo"));
      const RunRequest request = GridRequest(grid, output, type);
      const Recorded run = RunRecorded(request);
      ASSERT_EQ(run.report.outcome, RunOutcome::Completed) << (run.messages.empty() ? "" : run.messages[0]);
      EXPECT_TRUE(run.messages.empty());

      // The grid as the run loaded it gives the very same lines and sums.
      GridImport loaded;
      ASSERT_TRUE(loaded.LoadGrid(request.gridPath));
      const Expected exact = ExpectedRun(request.options, loaded);
      EXPECT_EQ(ReadBytes(output), exact.output);
      EXPECT_EQ(run.report.totals.totalVolume, exact.totals.totalVolume);
      EXPECT_EQ(run.report.totals.weightedSum, exact.totals.weightedSum);
      EXPECT_EQ(run.report.totals.densitySum, exact.totals.densitySum);
      EXPECT_EQ(run.report.totals.layerCount, exact.totals.layerCount);

      // The formula's own nodes agree to the rounding of 32-bit nodes.
      const Expected formulaRun = ExpectedRun(request.options, *formula);
      EXPECT_NEAR(run.report.totals.totalVolume, formulaRun.totals.totalVolume,
                  1e-6 * formulaRun.totals.totalVolume);
      ASSERT_TRUE(run.report.weightedDensity.has_value());
      EXPECT_NEAR(*run.report.weightedDensity, formulaRun.totals.weightedSum / formulaRun.totals.totalVolume,
                  1e-6);
      EXPECT_EQ(run.report.averageDensity.has_value(), type == DensityType::Topo);
    }
  }
}

// A grid that cannot be opened ends the run with the system's reason, before the output exists.
TEST(RunWithGrid, GridThatCannotBeOpenedSaysWhy) {
  const fs::path folder = TempFolder();
  fs::copy_file(kData / "hill_esri.asc", folder / "locked.asc");
  fs::permissions(folder / "locked.asc", fs::perms::none);
  struct Case {
    fs::path grid;
    const char* reason;
  } cases[] = {{folder / "absent.asc", "No such file or directory"},
               {folder / "absent" / "grid.asc", "No such file or directory"},
               {folder / "locked.asc", "Permission denied"}};
  for (const Case& c : cases) {
    if (c.grid.filename() == "locked.asc" && ::geteuid() == 0) continue;  // root reads any file
    RunRequest request = GridRequest("hill_esri.asc", folder / "out.dat", DensityType::Crust);
    request.gridPath = c.grid.string();
    const Recorded run = RunRecorded(request);
    const std::string message = std::string(messages::kErrorOpeningFile) + c.grid.string() + ": " + c.reason;
    EXPECT_EQ(run.report.outcome, RunOutcome::EndedEarly);
    EXPECT_EQ(run.messages, std::vector<std::string>{message});
    EXPECT_EQ(run.report.endMessage, message);
    EXPECT_FALSE(fs::exists(folder / "out.dat"));
  }
}

}  // namespace
}  // namespace crustdens
