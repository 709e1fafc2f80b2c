// The density run on small fixture files: pairing of the two files, early ends and what they
// leave behind, the output format under a comma locale, refused output paths, write errors,
// cancel and progress.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "base/StagedFile.h"
#include "density/CellDensity.h"
#include "density/OutputFile.h"
#include "density/RunEngine.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(CRUSTDENS_TEST_DATA) / "run";

fs::path TempFolder() { return crustdens::testfiles::FreshTestFolder("crustdens_"); }

using crustdens::testfiles::ReadBytes;

struct CellPairRecords {
  BoundaryRecord boundary;
  DensityRecord density;
};

// The cells of bnds.dat and rho.dat, then the one of bnds_lon.dat.
const std::vector<CellPairRecords>& Cells() {
  static const std::vector<CellPairRecords> cells = {
      {{0.5, 89.5, {0, -3000, -3000, -3100, -3300, -3500, -6000, -9000, -12000, -20000}},
       {0.5, 89.5, {1.02, 0.92, 2.0, 2.2, 2.4, 2.7, 2.8, 2.9, 3.3}}},
      {{1.5, 89.5, {500, 500, 500, 200, -800, -1000, -15000, -25000, -35000, -45000}},
       {1.5, 89.5, {1.02, 0.92, 2.1, 2.3, 2.45, 2.75, 2.85, 2.95, 3.35}}},
      {{-179.5, -89.5, {2800, 2800, 0, 0, 0, 0, -10000, -20000, -30000, -40000}},
       {-179.5, -89.5, {1.02, 0.92, 0, 0, 0, 2.65, 2.8, 2.9, 3.3}}},
      {{10.5, 45.5, {1200, 1200, 1200, 1100, 1100, 1000, -10000, -20000, -35000, -60000}},
       {10.5, 45.5, {1.02, 0.92, 1.9, 2.25, 2.5, 0, 2.82, 2.97, 3.31}}},
      {{10.5, 45.5, {1200, 1200, 1200, 1100, 1100, 1000, -10000, -20000, -35000, -60000}},
       {10.5, 45.5, {1.02, 0.92, 1.9, 2.25, 2.5, 2.6, 2.82, 2.97, 3.31}}},
  };
  return cells;
}

// What a run over the given cells, in order, must write and add up.
struct Expected {
  std::string output{kOutputHeader};
  RunTotals totals;
  std::uint64_t written = 0;
};

// The oracle, independent of the cell code: a crust run below the bottom of the water (the runs
// of these tests) weighs the layers from the upper sediments down by their volumes. The four
// corners of a 1 x 1 degree cell lie in one plane (an isosceles trapezoid), so each flat-faced
// layer solid is the pyramid over that trapezoid from the centre, scaled by r^3, between the
// radii of the layer's top and bottom: V_k = K (r_k^3 - r_k+1^3), with K six times smaller than
// the triple products of the two triangles of the unit trapezoid. K cancels in the density.
double UnitPyramidVolume(double lon, double lat) {
  const double degree = std::acos(-1.0) / 180.0;
  auto corner = [&](double dLon, double dLat) {
    const double l = (lon + dLon) * degree, p = (lat + dLat) * degree;
    return std::array<double, 3>{std::cos(p) * std::cos(l), std::cos(p) * std::sin(l), std::sin(p)};
  };
  auto det = [](const std::array<double, 3>& a, const std::array<double, 3>& b,
                const std::array<double, 3>& c) {
    return std::abs(a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                    a[2] * (b[0] * c[1] - b[1] * c[0]));
  };
  const auto sw = corner(-0.5, -0.5), se = corner(0.5, -0.5), nw = corner(-0.5, 0.5), ne = corner(0.5, 0.5);
  return (det(sw, nw, se) + det(nw, ne, se)) / 6.0;
}

Expected ExpectedRun(const RunOptions& options, const std::vector<int>& cells) {
  EXPECT_EQ(options.densityType, DensityType::Crust);
  EXPECT_EQ(options.upperBoundary, UpperBoundary::BottomWater);
  const double radius = 6371001.0;
  Expected expected;
  for (int i : cells) {
    const auto& [boundary, density] = Cells()[i];
    double volume = 0.0, weighted = 0.0;
    for (int k = kUpperSediments; k <= kUnderMoho; ++k) {
      if (!options.include[k]) continue;
      const double top = radius + boundary.bound[k], bottom = radius + boundary.bound[k + 1];
      const double layer =
          UnitPyramidVolume(boundary.lon, boundary.lat) * (top * top * top - bottom * bottom * bottom);
      volume += layer;
      weighted += layer * density.rho[k];
    }
    if (volume <= 0.0) continue;
    expected.output += CellLine(boundary.lon, boundary.lat, boundary.bound[1], weighted / volume);
    expected.totals.totalVolume += volume;
    expected.totals.weightedSum += weighted;
    ++expected.written;
  }
  return expected;
}

// Volumes from r^3 differences of thin layers lose about 1e-12 relative to cancellation.
void ExpectClose(double actual, double expected) {
  EXPECT_NEAR(actual, expected, 1e-10 * std::abs(expected));
}

struct Recorded {
  RunReport report;
  std::vector<std::string> messages;
};

Recorded RunRecorded(const RunRequest& request, RunCallbacks callbacks = {}) {
  Recorded recorded;
  callbacks.messages = [&recorded](std::string_view text) { recorded.messages.emplace_back(text); };
  recorded.report = RunDensity(request, callbacks);
  return recorded;
}

RunRequest Request(const std::string& boundaries, const std::string& densities, const fs::path& output,
                   DensityType type = DensityType::Crust) {
  RunRequest request;
  request.boundariesPath = (kData / boundaries).string();
  request.densitiesPath = (kData / densities).string();
  request.outputPath = output.string();
  request.options.densityType = type;
  request.options.upperBoundary = UpperBoundary::BottomWater;
  return request;
}

TEST(RunDensity, PairsTheTwoFilesLineByLine) {
  // The start of what the run says (SkippedLinesTest holds the rest of the words).
  auto mismatch = [](int line) {
    return std::string(messages::kDifferentPosition) + " (line " + std::to_string(line) + "): ";
  };
  auto skipped = [](int pairs) { return std::to_string(pairs) + " " + messages::kPairsSkipped; };
  struct Case {
    const char* boundaries;
    const char* densities;
    RunOutcome outcome;
    std::vector<int> cells;  // of Cells(), whose lines the output must hold
    std::vector<std::string> messages;
    std::uint64_t skipped;
  } cases[] = {
      {"bnds.dat", "rho.dat", RunOutcome::Completed, {0, 1, 2, 3}, {}, 0},
      {"bnds_header.dat", "rho_header.dat", RunOutcome::Completed, {0, 1, 2, 3}, {skipped(1)}, 1},
      {"bnds_header.dat", "rho.dat", RunOutcome::EndedEarly, {}, {mismatch(2)}, 1},
      {"bnds.dat", "rho_header.dat", RunOutcome::EndedEarly, {}, {mismatch(2)}, 1},
      {"bnds.dat", "rho_short.dat", RunOutcome::Completed, {0, 1}, {skipped(2)}, 2},
      {"bnds.dat", "rho_long.dat", RunOutcome::Completed, {0, 1, 2, 3}, {}, 0},
      {"bnds.dat", "rho_mismatch3.dat", RunOutcome::EndedEarly, {0, 1}, {mismatch(3)}, 0},
      {"bnds_bom_crlf.dat", "rho_bom_cr.dat", RunOutcome::Completed, {0, 1, 2, 3}, {}, 0},
      {"bnds_lon.dat", "rho_lon_trailing_zero.dat", RunOutcome::Completed, {4}, {}, 0},
      {"bnds_lon.dat", "rho_lon_off.dat", RunOutcome::EndedEarly, {}, {mismatch(1)}, 0},
  };
  const fs::path output = TempFolder() / "out.dat";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.boundaries) + " + " + c.densities);
    fs::remove(output);
    const RunRequest request = Request(c.boundaries, c.densities, output);
    const Recorded run = RunRecorded(request);
    const Expected expected = ExpectedRun(request.options, c.cells);
    EXPECT_EQ(run.report.outcome, c.outcome);
    ASSERT_EQ(run.messages.size(), c.messages.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_NE(run.messages[i].find(c.messages[i]), std::string::npos) << run.messages[i];
    }
    EXPECT_EQ(run.report.pairsSkipped, c.skipped);
    EXPECT_EQ(run.report.cellsOutsideGrid, 0u);  // no grid
    // A run that ends before its first cell line creates no output.
    if (c.outcome != RunOutcome::Completed && c.cells.empty()) {
      EXPECT_FALSE(fs::exists(output));
    } else {
      EXPECT_EQ(ReadBytes(output), expected.output);
    }
    EXPECT_EQ(run.report.cellsWritten, expected.written);
    ExpectClose(run.report.totals.totalVolume, expected.totals.totalVolume);
    ExpectClose(run.report.totals.weightedSum, expected.totals.weightedSum);
    if (c.outcome == RunOutcome::Completed) {
      ASSERT_TRUE(run.report.weightedDensity.has_value());
      ExpectClose(*run.report.weightedDensity, expected.totals.weightedSum / expected.totals.totalVolume);
    } else {
      EXPECT_FALSE(run.report.weightedDensity.has_value());
      EXPECT_EQ(run.report.endMessage, run.messages.front());
      EXPECT_TRUE(run.report.endMessage.starts_with(c.messages.front()));
    }
    EXPECT_FALSE(run.report.averageDensity.has_value());  // Crust runs have none
  }
}

// Makes folder take no new file, so that an output in it is rewritten in place: read-only for a
// user, immutable for root (whom no mode stops). False when that cannot be done here.
bool TakeNoNewFile(const fs::path& folder) {
  if (::geteuid() != 0) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    return true;
  }
  return std::system(("chattr +i '" + folder.string() + "' 2>/dev/null").c_str()) == 0;
}

void TakeNewFilesAgain(const fs::path& folder) {
  if (::geteuid() == 0) std::system(("chattr -i '" + folder.string() + "' 2>/dev/null").c_str());
  fs::permissions(folder, fs::perms::owner_all);
}

// An output that was there is replaced only by a run that wrote a cell line or completed: every
// earlier end (a missing input, a grid that does not load, a cancel while the grid loads, the files
// swapped, a first pair naming two places) leaves it byte for byte, and a new path is not created.
// The same where the folder takes no temporary file and the old file is rewritten in place.
TEST(RunDensity, AnExistingOutputWaitsForTheCells) {
  const std::atomic<bool> cancelled{true};
  struct Case {
    const char* name;
    std::function<void(RunRequest&, RunCallbacks&)> change;
    RunOutcome outcome;
    bool replaced;
  } cases[] = {
      {"boundaries missing", [](RunRequest& r, RunCallbacks&) { r.boundariesPath += ".absent"; },
       RunOutcome::EndedEarly, false},
      {"grid not a grid",
       [](RunRequest& r, RunCallbacks&) {
         r.options.upperBoundary = UpperBoundary::ElevationGrid;
         r.gridPath = (kData / "not_a_grid.txt").string();
       },
       RunOutcome::EndedEarly, false},
      {"cancelled while the grid loads",
       [&cancelled](RunRequest& r, RunCallbacks& c) {
         r.options.upperBoundary = UpperBoundary::ElevationGrid;
         r.gridPath = (kData / "hill_esri.asc").string();
         c.cancel = &cancelled;
       },
       RunOutcome::Cancelled, false},
      {"different places in the first pair",
       [](RunRequest& r, RunCallbacks&) {
         r.densitiesPath = (kData / "rho_lon_off.dat").string();
         r.boundariesPath = (kData / "bnds_lon.dat").string();
       },
       RunOutcome::EndedEarly, false},
      {"files swapped", [](RunRequest& r, RunCallbacks&) { std::swap(r.boundariesPath, r.densitiesPath); },
       RunOutcome::EndedEarly, false},
      {"different places in the third pair",
       [](RunRequest& r, RunCallbacks&) { r.densitiesPath = (kData / "rho_mismatch3.dat").string(); },
       RunOutcome::EndedEarly, true},
      {"completed", [](RunRequest&, RunCallbacks&) {}, RunOutcome::Completed, true},
  };
  for (const bool inPlace : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (inPlace ? ", rewritten in place" : ", staged"));
      const fs::path output = TempFolder() / "out.dat";
      const std::string before = "an earlier run's result\n";
      std::ofstream(output) << before;
      if (inPlace && !TakeNoNewFile(output.parent_path())) {
        TakeNewFilesAgain(output.parent_path());
        GTEST_SKIP() << "run as root where chattr +i cannot make a folder take no new file: the output "
                        "rewritten in place is not tested";
      }
      // The case is what it says: no temporary file can be made beside the output.
      EXPECT_EQ(StagedFile(output.string()).ReplacedInPlace(), inPlace);
      RunRequest request = Request("bnds.dat", "rho.dat", output);
      RunCallbacks callbacks;
      c.change(request, callbacks);
      const Recorded run = RunRecorded(request, callbacks);
      TakeNewFilesAgain(output.parent_path());
      EXPECT_EQ(run.report.outcome, c.outcome);
      const std::string after = ReadBytes(output);
      if (c.replaced) {
        EXPECT_EQ(after.rfind(std::string(kOutputHeader), 0), 0u) << after;
      } else {
        EXPECT_EQ(after, before);
      }
      EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), fs::directory_iterator()), 1);
      if (!inPlace) {
        const fs::path fresh = output.parent_path() / "new.dat";
        request.outputPath = fresh.string();
        EXPECT_EQ(RunRecorded(request, callbacks).report.outcome, c.outcome);
        EXPECT_EQ(fs::exists(fresh), c.replaced);
      }
    }
  }
}

// The window and Python cancel through the run's flag: it also ends the wait for a grid that GDAL
// would read from a standard input that sends nothing (/vsistdin/), whose reads nothing stops.
// The output stays as it was. A run deaf to the flag would wait until the pipe is closed, after a
// minute, which the test then sees.
TEST(RunDensity, ACancelEndsTheWaitForAGridOnTheStandardInput) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const int savedInput = ::dup(STDIN_FILENO);
  ASSERT_EQ(::dup2(pipe[0], STDIN_FILENO), STDIN_FILENO);
  const fs::path output = TempFolder() / "out.dat";
  std::ofstream(output) << "an earlier run's result\n";
  RunRequest request = Request("bnds.dat", "rho.dat", output);
  request.options.upperBoundary = UpperBoundary::ElevationGrid;
  request.gridPath = "/vsistdin/";
  const std::atomic<bool> cancel{true};
  RunCallbacks callbacks;
  callbacks.cancel = &cancel;
  std::atomic<bool> ended{false}, pipeClosed{false};
  std::thread closer([&] {
    for (int i = 0; i < 600 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!ended) {
      pipeClosed = true;
      ::close(pipe[1]);
    }
  });
  const Recorded run = RunRecorded(request, callbacks);
  ended = true;
  closer.join();
  ::dup2(savedInput, STDIN_FILENO);
  ::close(savedInput);
  ::close(pipe[0]);
  if (!pipeClosed) ::close(pipe[1]);
  EXPECT_FALSE(pipeClosed) << "the run ended only when its input did";
  EXPECT_EQ(run.report.outcome, RunOutcome::Cancelled);
  EXPECT_EQ(ReadBytes(output), "an earlier run's result\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), fs::directory_iterator()), 1);
}

TEST(RunDensity, FolderAsInputIsAReadError) {
  const fs::path folder = TempFolder();
  RunRequest request = Request("bnds.dat", "rho.dat", folder / "out.dat");
  request.densitiesPath = folder.string();
  const Recorded run = RunRecorded(request);
  EXPECT_EQ(run.report.outcome, RunOutcome::EndedEarly);
  EXPECT_EQ(run.messages, std::vector<std::string>{std::string(messages::kCannotReadInput) + " \"" +
                                                   folder.string() + "\": Is a directory"});
  EXPECT_FALSE(fs::exists(folder / "out.dat"));
}

TEST(RunDensity, PathChecksTouchNothing) {
  const fs::path folder = TempFolder();
  struct Case {
    const char* name;
    RunRequest request;
    const char* message;
  };
  std::vector<Case> cases;
  RunRequest base = Request("bnds.dat", "rho.dat", folder / "out.dat");
  for (std::string RunRequest::*path :
       {&RunRequest::boundariesPath, &RunRequest::densitiesPath, &RunRequest::outputPath}) {
    RunRequest request = base;
    request.*path = "";
    cases.push_back({"an empty path", request, messages::kPathsRequired});
  }
  RunRequest grid = base;
  grid.options.upperBoundary = UpperBoundary::ElevationGrid;
  cases.push_back({"grid chosen, no grid path", grid, messages::kGridPathRequired});
  RunRequest noFolder = base;
  noFolder.outputPath = (folder / "absent" / "out.dat").string();
  const std::string cannotOpen =
      std::string(messages::kCannotOpenOutput) + " " + noFolder.outputPath + ": No such file or directory";
  cases.push_back({"output folder missing", noFolder, cannotOpen.c_str()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Recorded run = RunRecorded(c.request);
    EXPECT_EQ(run.report.outcome, RunOutcome::EndedEarly);
    EXPECT_EQ(run.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(run.report.endMessage, c.message);
    EXPECT_TRUE(fs::is_empty(folder));
  }
}

TEST(RunDensity, BlankPathPassesTheCheck) {
  RunRequest request = Request("bnds.dat", "rho.dat", TempFolder() / "out.dat");
  request.boundariesPath = "   ";
  const Recorded run = RunRecorded(request);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0].rfind(std::string(messages::kCannotOpenInput) + " \"   \": ", 0), 0u);
}

// However the output path names an input, the input is left as it was and nothing is opened.
TEST(RunDensity, OutputNamingAnInputIsRefused) {
  const fs::path folder = TempFolder();
  fs::create_directories(folder / "sub");
  for (const char* name : {"bnds.dat", "rho.dat", "grid.asc"}) {
    fs::copy_file(kData / (std::string(name) == "grid.asc" ? "not_a_grid.txt" : name), folder / name);
    fs::create_symlink(folder / name, folder / (std::string("link_") + name));
    fs::create_hard_link(folder / name, folder / (std::string("hard_") + name));
  }
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  for (const char* name : {"bnds.dat", "rho.dat", "grid.asc"}) {
    const std::string original = ReadBytes(folder / name);
    for (const std::string& output :
         {std::string(name), (folder / name).string(), "./" + std::string(name),
          "sub/../" + std::string(name), "link_" + std::string(name), "hard_" + std::string(name)}) {
      SCOPED_TRACE(output);
      RunRequest request;
      request.boundariesPath = "bnds.dat";
      request.densitiesPath = (folder / "rho.dat").string();
      request.gridPath = "./grid.asc";
      request.outputPath = output;
      request.options.upperBoundary = UpperBoundary::ElevationGrid;
      const Recorded run = RunRecorded(request);
      EXPECT_EQ(run.report.outcome, RunOutcome::EndedEarly);
      EXPECT_EQ(run.messages,
                std::vector<std::string>{std::string(messages::kOutputIsInput) + ": " + output});
      EXPECT_EQ(ReadBytes(folder / name), original);
    }
  }
  // Without the grid as upper boundary the grid file is no input of the run.
  RunRequest request;
  request.boundariesPath = "bnds.dat";
  request.densitiesPath = "rho.dat";
  request.gridPath = "grid.asc";
  request.outputPath = "hard_grid.asc";
  request.options.upperBoundary = UpperBoundary::BottomWater;
  EXPECT_EQ(RunRecorded(request).report.outcome, RunOutcome::Completed);
  fs::current_path(previous);
}

TEST(RunDensity, WriteErrorIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is absent on this system";
  const std::string kFull = std::string(messages::kCannotWriteOutput) + " /dev/full: No space left on device";
  const Recorded run = RunRecorded(Request("bnds.dat", "rho.dat", "/dev/full"));
  EXPECT_EQ(run.report.outcome, RunOutcome::EndedEarly);
  EXPECT_EQ(run.messages, std::vector<std::string>{kFull});
  EXPECT_EQ(run.report.endMessage, kFull);
  EXPECT_FALSE(run.report.weightedDensity.has_value());
  // An early end after cell lines does not hide the write error either; one before them writes
  // nothing, so there is no write to fail.
  const Recorded mismatch = RunRecorded(Request("bnds.dat", "rho_mismatch3.dat", "/dev/full"));
  ASSERT_EQ(mismatch.messages.size(), 2u);
  EXPECT_EQ(mismatch.messages[1], kFull);
  const Recorded missing = RunRecorded(Request("absent.dat", "rho.dat", "/dev/full"));
  EXPECT_EQ(missing.messages.size(), 1u);
}

// Input lines follow the given separator; the output keeps "." whatever the process locale.
TEST(RunDensity, CommaLocaleKeepsThePointInTheOutput) {
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps generates it)";
  }
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  EXPECT_STREQ(probe, "0,5");
  const fs::path output = TempFolder() / "out.dat";
  RunRequest request = Request("bnds_comma.dat", "rho_comma.dat", output);
  request.decimalSeparator = ',';
  const Recorded run = RunRecorded(request);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(run.report.outcome, RunOutcome::Completed);
  EXPECT_EQ(ReadBytes(output), ExpectedRun(request.options, {0, 1, 2, 3}).output);
  EXPECT_EQ(ReadBytes(output).find(','), std::string::npos);
}

TEST(RunDensity, CancelKeepsWholeLines) {
  const fs::path output = TempFolder() / "out.dat";
  const RunRequest request = Request("bnds.dat", "rho.dat", output);
  std::atomic<bool> cancel{false};
  std::vector<double> written;
  RunCallbacks callbacks;
  callbacks.cancel = &cancel;
  callbacks.cellWritten = [&](const BoundaryRecord& boundary, const CellResult&) {
    written.push_back(boundary.lon);
    if (written.size() == 2) cancel = true;
  };
  const Recorded run = RunRecorded(request, callbacks);
  EXPECT_EQ(run.report.outcome, RunOutcome::Cancelled);
  EXPECT_TRUE(run.messages.empty());
  EXPECT_EQ(written, (std::vector<double>{0.5, 1.5}));
  EXPECT_EQ(run.report.cellsWritten, 2u);
  EXPECT_EQ(ReadBytes(output), ExpectedRun(request.options, {0, 1}).output);
  EXPECT_FALSE(run.report.weightedDensity.has_value());

  // Cancelled before it began: nothing is created.
  const fs::path untouched = TempFolder() / "untouched.dat";
  const Recorded early = RunRecorded(Request("bnds.dat", "rho.dat", untouched), callbacks);
  EXPECT_EQ(early.report.outcome, RunOutcome::Cancelled);
  EXPECT_FALSE(fs::exists(untouched));
}

TEST(RunDensity, ProgressFollowsTheBoundariesFile) {
  const fs::path output = TempFolder() / "out.dat";
  std::vector<double> fractions;
  RunCallbacks callbacks;
  callbacks.progress = [&](RunPhase phase, double fraction) {
    EXPECT_EQ(phase, RunPhase::ReadingCells);
    fractions.push_back(fraction);
  };
  ASSERT_EQ(RunRecorded(Request("bnds.dat", "rho.dat", output), callbacks).report.outcome,
            RunOutcome::Completed);
  ASSERT_GE(fractions.size(), 3u);
  EXPECT_EQ(fractions.front(), 0.0);
  EXPECT_EQ(fractions.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  // One report per line of this four-line file.
  const double firstLine = static_cast<double>(ReadBytes(kData / "bnds.dat").find('\n') + 1);
  EXPECT_EQ(fractions[1], firstLine / static_cast<double>(fs::file_size(kData / "bnds.dat")));
}

TEST(RunDensity, UnreadableGridEndsWithAMessage) {
  const fs::path folder = TempFolder();
  RunRequest request = Request("bnds.dat", "rho.dat", folder / "out.dat");
  request.options.upperBoundary = UpperBoundary::ElevationGrid;
  for (const fs::path& grid : {kData / "not_a_grid.txt", folder / "absent.grd"}) {
    request.gridPath = grid.string();
    const Recorded run = RunRecorded(request);
    EXPECT_EQ(run.report.outcome, RunOutcome::EndedEarly);
    ASSERT_FALSE(run.messages.empty());
    EXPECT_NE(run.messages.back().find(grid.string()), std::string::npos) << run.messages.back();
    EXPECT_EQ(run.report.endMessage, run.messages.back());
    EXPECT_FALSE(fs::exists(folder / "out.dat"));
  }
}

}  // namespace
}  // namespace crustdens
