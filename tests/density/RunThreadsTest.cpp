// The run on several threads: the output file, the totals, the progress reports and every early
// end are the same with 1, 2 or 3 threads (and all cores) as a pair-by-pair run computed here, on
// models longer than a block of line pairs, with the GMT-written hill grid as upper boundary and
// with the water.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "density/CellDensity.h"
#include "density/CellPairs.h"
#include "density/ModelNotices.h"
#include "density/OutputFile.h"
#include "density/RunEngine.h"
#include "density/SkippedLines.h"
#include "geometry/GridTopography.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

const fs::path kGrid = fs::path(CRUSTDENS_TEST_DATA) / "run" / "hill_surfer6.grd";

fs::path TempFolder() { return crustdens::testfiles::FreshTestFolder("crustdens_"); }

using crustdens::testfiles::ReadBytes;

// n pairs of lines over the cells of the hill grid (lon 8 to 14, lat 43 to 48) and a column of
// cells east of it, with land and sea, ice, layers of density 0, a header line in both files and
// a line of the boundaries file that is no record now and then. With mismatchAt >= 0 that pair's
// densities line names another latitude.
struct Model {
  fs::path boundaries, densities;
};

Model WriteModel(const fs::path& folder, int n, int mismatchAt = -1) {
  Model model{folder / "bnds.dat", folder / "rho.dat"};
  std::ofstream b(model.boundaries), d(model.densities);
  b << "LON LAT tops\n";
  d << "LON LAT densities\n";
  for (int i = 0; i < n; ++i) {
    const double lon = 8.5 + i % 7, lat = 43.5 + (i / 7) % 5;
    const double h = -700.0 + (i * 53) % 1400;
    const double ice = i % 3 == 0 ? 300.0 : 0.0;
    const double top[10] = {std::max(h, 0.0), h, h - ice, h - ice - 100 - i % 200, 0, 0, 0, 0, 0, 0};
    double bound[10];
    std::copy(std::begin(top), std::end(top), bound);
    for (int k = 4; k < 10; ++k) bound[k] = bound[k - 1] - (k < 6 ? 250.0 + i % 50 : 9000.0);
    if (i % 97 == 5) {
      b << "not a record\n";
    } else {
      b << lon << ' ' << lat;
      for (double v : bound) b << ' ' << v;
      b << '\n';
    }
    d << lon << ' ' << (i == mismatchAt ? lat + 1.0 : lat);
    const double upperSediments = i % 11 == 0 ? 0.0 : 2.0 + 0.001 * (i % 100);
    for (double v : {1.02, 0.92, upperSediments, 2.2, 2.4, 2.7, 2.8, 2.9, 3.3}) d << ' ' << v;
    d << '\n';
  }
  return model;
}

struct Outcome {
  RunReport report;
  std::string output;
  std::vector<std::string> messages;
  std::vector<double> progress;
};

// The run pair by pair, as the engine must behave whatever its threads: stops at the first pair
// naming two places, or after stopAfter written cells as a cancel from the written-cell callback.
Outcome ExpectedRun(const Model& model, const RunOptions& options, const TopographySource* topography,
                    std::uint64_t stopAfter = UINT64_MAX) {
  const CellGeometry geometry(kEarthRadius);
  Outcome expected;
  expected.output = kOutputHeader;
  expected.report.outcome = RunOutcome::Completed;
  std::ifstream b(model.boundaries), d(model.densities);
  std::string bl, dl;
  std::uint64_t outside = 0;    // cells of the column east of the grid
  std::uint64_t iceAsRock = 0;  // written cells whose ice the model column weighs as rock
  SkippedLines skipped(model.boundaries.string(), model.densities.string(), false);
  std::uint64_t skippedPairs = 0;
  for (int line = 1; std::getline(b, bl); ++line) {
    if (expected.report.cellsWritten == stopAfter) {
      expected.report.outcome = RunOutcome::Cancelled;
      break;
    }
    const bool densitiesEnded = !std::getline(d, dl);
    if (densitiesEnded) dl.clear();
    CellPair pair;
    const PairKind kind = ParsePair(bl, dl, '.', pair);
    if (kind == PairKind::Mismatch) {
      expected.report.outcome = RunOutcome::EndedEarly;
      expected.messages.push_back(skipped.MismatchMessage(static_cast<std::uint64_t>(line), pair));
      break;
    }
    if (kind != PairKind::Cell) {
      skipped.NoteLines(static_cast<std::uint64_t>(line), bl, false, dl, false, densitiesEnded, '.');
      ++skippedPairs;
      continue;
    }
    outside += options.upperBoundary == UpperBoundary::ElevationGrid && pair.boundary.lon > 14.0;
    const CellOutcome cell = EvaluateCell(options, pair.boundary, pair.density, {geometry, topography});
    cell.average.AddTo(expected.report.totals);
    if (!cell.result.accepted) continue;
    iceAsRock += cell.iceAsRock;
    expected.output +=
        CellLine(pair.boundary.lon, pair.boundary.lat, pair.boundary.bound[1], cell.result.density);
    expected.report.totals.totalVolume += cell.result.volume;
    expected.report.totals.weightedSum += cell.result.volume * cell.result.density;
    ++expected.report.cellsWritten;
  }
  if (expected.report.outcome == RunOutcome::Completed && skippedPairs > 0)
    expected.messages.push_back(skipped.Warning(skippedPairs));
  if (expected.report.outcome == RunOutcome::Completed && outside > 0) {
    expected.messages.push_back(std::to_string(outside) + " " + messages::kCellsOutsideGrid + " " +
                                kGrid.string() + ": nodes from longitude 8 to 14, latitude 43 to 48");
  }
  if (expected.report.outcome == RunOutcome::Completed && iceAsRock > 0) {
    expected.messages.push_back(
        std::to_string(iceAsRock) + " " + messages::kIceAsRock +
        " --column surface --layers ice,upsed,midsed,lowsed,upcrust,midcrust,lowcrust,undermoho");
  }
  // A run that ends before its first cell line creates no output.
  if (expected.report.outcome != RunOutcome::Completed && expected.report.cellsWritten == 0)
    expected.output.clear();
  return expected;
}

Outcome RunWithThreads(const Model& model, const RunOptions& options, int threads, const fs::path& output,
                       std::uint64_t cancelAfter = UINT64_MAX) {
  RunRequest request;
  request.boundariesPath = model.boundaries.string();
  request.densitiesPath = model.densities.string();
  request.gridPath = kGrid.string();
  request.outputPath = output.string();
  request.options = options;
  request.threads = threads;
  Outcome outcome;
  std::atomic<bool> cancel{false};
  std::uint64_t written = 0;
  RunCallbacks callbacks;
  callbacks.messages = [&](std::string_view text) { outcome.messages.emplace_back(text); };
  callbacks.progress = [&](RunPhase phase, double fraction) {
    if (phase == RunPhase::ReadingCells) outcome.progress.push_back(fraction);
  };
  callbacks.cancel = &cancel;
  callbacks.cellWritten = [&](const BoundaryRecord&, const CellResult&) {
    if (++written == cancelAfter) cancel = true;
  };
  outcome.report = RunDensity(request, callbacks);
  if (fs::is_regular_file(output)) outcome.output = ReadBytes(output);
  return outcome;
}

void ExpectSame(const Outcome& actual, const Outcome& expected) {
  EXPECT_EQ(actual.report.outcome, expected.report.outcome);
  EXPECT_EQ(actual.messages, expected.messages);
  EXPECT_TRUE(actual.output == expected.output) << "the output files differ";
  EXPECT_EQ(actual.report.cellsWritten, expected.report.cellsWritten);
  EXPECT_EQ(actual.report.totals.totalVolume, expected.report.totals.totalVolume);
  EXPECT_EQ(actual.report.totals.weightedSum, expected.report.totals.weightedSum);
  EXPECT_EQ(actual.report.totals.densitySum, expected.report.totals.densitySum);
  EXPECT_EQ(actual.report.totals.layerCount, expected.report.totals.layerCount);
}

RunOptions Options(DensityType type, UpperBoundary upper) {
  RunOptions options;
  options.densityType = type;
  options.upperBoundary = upper;
  return options;
}

constexpr int kPairs = 5000;  // more than two blocks

TEST(RunThreads, SameFilesAndTotalsWhateverTheThreads) {
  const fs::path folder = TempFolder();
  const Model model = WriteModel(folder, kPairs);
  GridImport grid;
  ASSERT_TRUE(grid.LoadGrid(kGrid.string()));
  const GridTopography topography(kEarthRadius, grid);
  for (DensityType type : {DensityType::Crust, DensityType::Topo}) {
    for (UpperBoundary upper : {UpperBoundary::ElevationGrid, UpperBoundary::BottomWater}) {
      const RunOptions options = Options(type, upper);
      const Outcome expected = ExpectedRun(model, options, &topography);
      ASSERT_GT(expected.report.cellsWritten, 1000u);
      const Outcome one = RunWithThreads(model, options, 1, folder / "one.dat");
      for (int threads : {1, 2, 3, 0}) {
        SCOPED_TRACE(::testing::Message() << "type " << static_cast<int>(type) << " upper "
                                          << static_cast<int>(upper) << " threads " << threads);
        const Outcome run = RunWithThreads(model, options, threads, folder / "out.dat");
        ExpectSame(run, expected);
        EXPECT_EQ(run.progress, one.progress);
        ASSERT_TRUE(run.report.weightedDensity.has_value());
        EXPECT_EQ(*run.report.weightedDensity,
                  expected.report.totals.weightedSum / expected.report.totals.totalVolume);
        EXPECT_EQ(run.report.averageDensity, one.report.averageDensity);
      }
      // One report per line at most, rising to the end of the file.
      EXPECT_EQ(one.progress.back(), 1.0);
      EXPECT_GT(one.progress.size(), 100u);
      EXPECT_TRUE(std::is_sorted(one.progress.begin(), one.progress.end()));
    }
  }
}

// A pair naming two places ends the run after the lines before it, wherever the pair falls:
// first in a block, last in a block, inside the third block.
TEST(RunThreads, MismatchEndsAfterTheLinesBeforeIt) {
  const fs::path folder = TempFolder();
  GridImport grid;
  ASSERT_TRUE(grid.LoadGrid(kGrid.string()));
  const GridTopography topography(kEarthRadius, grid);
  const RunOptions options = Options(DensityType::Crust, UpperBoundary::ElevationGrid);
  // The header pair is line 0 of the block's count.
  for (int mismatchAt : {0, 2046, 2047, 4500}) {
    SCOPED_TRACE(mismatchAt);
    const Model model = WriteModel(folder, kPairs, mismatchAt);
    const Outcome expected = ExpectedRun(model, options, &topography);
    ASSERT_EQ(expected.report.outcome, RunOutcome::EndedEarly);
    std::vector<double> progress;
    for (int threads : {1, 2, 3}) {
      SCOPED_TRACE(threads);
      const Outcome run = RunWithThreads(model, options, threads, folder / "out.dat");
      ExpectSame(run, expected);
      EXPECT_EQ(run.report.endMessage, expected.messages.front());
      EXPECT_EQ(expected.messages.front().rfind(messages::kDifferentPosition, 0), 0u);
      EXPECT_FALSE(run.report.weightedDensity.has_value());
      if (threads == 1) progress = run.progress;
      EXPECT_EQ(run.progress, progress);
    }
  }
}

// A cancel from the written-cell callback stops before the next pair, in any block.
TEST(RunThreads, CancelStopsAtTheSameLine) {
  const fs::path folder = TempFolder();
  const Model model = WriteModel(folder, kPairs);
  GridImport grid;
  ASSERT_TRUE(grid.LoadGrid(kGrid.string()));
  const GridTopography topography(kEarthRadius, grid);
  const RunOptions options = Options(DensityType::Topo, UpperBoundary::ElevationGrid);
  for (std::uint64_t cancelAfter : {1u, 700u, 1500u}) {
    const Outcome expected = ExpectedRun(model, options, &topography, cancelAfter);
    ASSERT_EQ(expected.report.outcome, RunOutcome::Cancelled);
    for (int threads : {1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << "after " << cancelAfter << " threads " << threads);
      ExpectSame(RunWithThreads(model, options, threads, folder / "out.dat", cancelAfter), expected);
    }
  }
}

// A failing output ends every run the same way.
TEST(RunThreads, WriteErrorWhateverTheThreads) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is absent on this system";
  const Model model = WriteModel(TempFolder(), kPairs);
  const RunOptions options = Options(DensityType::Crust, UpperBoundary::BottomWater);
  const Outcome one = RunWithThreads(model, options, 1, "/dev/full");
  EXPECT_EQ(one.report.outcome, RunOutcome::EndedEarly);
  ASSERT_EQ(one.messages.size(), 1u);
  EXPECT_LT(one.progress.back(), 1.0);  // the run stopped at the first failed write
  for (int threads : {2, 3}) {
    const Outcome run = RunWithThreads(model, options, threads, "/dev/full");
    EXPECT_EQ(run.report.outcome, RunOutcome::EndedEarly);
    EXPECT_EQ(run.messages, one.messages);
    EXPECT_EQ(run.progress, one.progress);
  }
}

}  // namespace
}  // namespace crustdens
