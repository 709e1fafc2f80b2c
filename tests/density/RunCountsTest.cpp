// What a run says it did not compute as the user would assume: line pairs skipped (overlong lines
// among them), a run that could read no pair at all, lines with more fields than a cell needs;
// and a line without end that a cancel still stops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "density/ModelNotices.h"
#include "density/OutputFile.h"
#include "density/RunEngine.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;
using crustdens::testfiles::ReadBytes;

const fs::path kData = fs::path(CRUSTDENS_TEST_DATA) / "run";

struct Recorded {
  RunReport report;
  std::vector<std::string> messages;
};

Recorded RunFiles(const fs::path& boundaries, const fs::path& densities, const fs::path& output,
                  char separator = '.', const std::atomic<bool>* cancel = nullptr) {
  RunRequest request;
  request.boundariesPath = boundaries.string();
  request.densitiesPath = densities.string();
  request.outputPath = output.string();
  request.options.densityType = DensityType::Crust;
  request.options.upperBoundary = UpperBoundary::BottomWater;
  request.decimalSeparator = separator;
  request.decimalSeparatorOrigin = "the test";
  Recorded recorded;
  RunCallbacks callbacks;
  callbacks.messages = [&recorded](std::string_view text) { recorded.messages.emplace_back(text); };
  callbacks.cancel = cancel;
  recorded.report = RunDensity(request, callbacks);
  return recorded;
}

std::string NoCellMessage(std::uint64_t skipped, const fs::path& boundaries, char separator,
                          const std::string& firstSkips) {
  return std::string(messages::kNoCellRead) + " (" + std::to_string(skipped) + " line pairs of " +
         boundaries.string() + " skipped). " + messages::kNoCellCauses + " (this run read \"" + separator +
         "\", from the test). " + firstSkips + ".";
}

// The warning of a run that skipped `count` pairs, after the first line of each file not read.
std::string SkippedWarning(const std::string& firstSkips, std::uint64_t count) {
  return firstSkips + ". " + std::to_string(count) + " " + messages::kPairsSkipped;
}

std::string InvertedMessage(const std::string& centre) {
  return std::string(messages::kLayerInverted) + " " + centre + ": " + messages::kLayerInvertedHow;
}

TEST(RunCounts, WhatWasNotReadIsCountedAndSaid) {
  const fs::path folder = crustdens::testfiles::FreshTestFolder("crustdens_counts_");
  // The four cells of bnds.dat with the second line padded past 1 MiB: not a cell line.
  {
    std::ifstream in(kData / "bnds.dat");
    std::ofstream out(folder / "bnds_overlong.dat");
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
      out << line << (i == 1 ? std::string(1 << 20, ' ') : "") << '\n';
  }
  const std::string extra = std::string("4 ") + messages::kExtraFields;
  const std::string offCells = std::string("4 ") + messages::kCellsNotCentred +
                               " 1 x 1 degree cell: " + messages::kCellsNotCentredHint;
  struct Case {
    const char* name;
    fs::path boundaries, densities;
    char separator;
    RunOutcome outcome;
    std::uint64_t written, skipped, extraFields;
    std::vector<std::string> messages;
  } cases[] = {
      {"plain", kData / "bnds.dat", kData / "rho.dat", '.', RunOutcome::Completed, 4, 0, 0, {}},
      {"header lines",
       kData / "bnds_header.dat",
       kData / "rho_header.dat",
       '.',
       RunOutcome::Completed,
       4,
       1,
       0,
       {SkippedWarning(
           "Line 1 of " + (kData / "bnds_header.dat").string() +
               " is not read: it is a header line (\"LON LAT Top_Water Bot_Water Ice Up_sed "
               "M...\"); line 1 of " +
               (kData / "rho_header.dat").string() +
               " is not read: it is a header line (\"LON LAT Water Ice Up_sed Mid_sed Low_sed...\")",
           1)}},
      {"overlong line",
       folder / "bnds_overlong.dat",
       kData / "rho.dat",
       '.',
       RunOutcome::Completed,
       3,
       1,
       0,
       {SkippedWarning("Line 2 of " + (folder / "bnds_overlong.dat").string() +
                           " is not read: it is longer than a line may be (1 MiB)",
                       1)}},
      {"files swapped",
       kData / "rho.dat",
       kData / "bnds.dat",
       '.',
       RunOutcome::EndedEarly,
       0,
       4,
       0,
       {NoCellMessage(4, kData / "rho.dat", '.',
                      "Line 1 of " + (kData / "rho.dat").string() +
                          " is not read: it holds 11 fields where a boundaries line needs 12 (lon, lat, ten "
                          "boundary heights)")}},
      {"decimal points read with a comma",
       kData / "bnds.dat",
       kData / "rho.dat",
       ',',
       RunOutcome::EndedEarly,
       0,
       4,
       0,
       {NoCellMessage(
           4, kData / "bnds.dat", ',',
           "Line 1 of " + (kData / "bnds.dat").string() +
               " is not read: field 1, \"0.5\", is not a number with the decimal separator \",\"; "
               "line 1 of " +
               (kData / "rho.dat").string() +
               " is not read: field 1, \"0.5\", is not a number with the decimal separator \",\"")}},
      // "0,5 89,5 ..." read with "." splits every number in two: cells at made-up places, with
      // layers out of order.
      {"decimal commas read with a point",
       kData / "bnds_comma.dat",
       kData / "rho_comma.dat",
       '.',
       RunOutcome::Completed,
       4,
       0,
       4,
       {InvertedMessage("1 5"), offCells, extra}},
      {"decimal commas read with a comma",
       kData / "bnds_comma.dat",
       kData / "rho_comma.dat",
       ',',
       RunOutcome::Completed,
       4,
       0,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Recorded run = RunFiles(c.boundaries, c.densities, folder / "out.dat", c.separator);
    EXPECT_EQ(run.report.outcome, c.outcome);
    EXPECT_EQ(run.report.cellsWritten, c.written);
    EXPECT_EQ(run.report.pairsSkipped, c.skipped);
    EXPECT_EQ(run.report.pairsWithExtraFields, c.extraFields);
    EXPECT_EQ(run.messages, c.messages);
    if (c.outcome == RunOutcome::EndedEarly) {
      EXPECT_EQ(run.report.endMessage, c.messages.front());
    }
  }
}

// Model values beyond any sensible range make a cell's volume or density infinite: the cell is
// not written, and the run counts and says it; the other cells and the summary stay finite.
TEST(RunCounts, CellsWhoseNumbersAreNotFiniteAreCountedAndSaid) {
  const fs::path folder = crustdens::testfiles::FreshTestFolder("crustdens_counts_");
  const std::string boundaries = ReadBytes(kData / "bnds.dat");
  const std::string densities = ReadBytes(kData / "rho.dat");
  auto replaceOnSecondLine = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t line = text.find('\n') + 1;
    return text.replace(text.find(from, line), from.size(), to);
  };
  struct Case {
    const char* name;
    std::string boundaries, densities;
    std::vector<std::string> before;  // said before the count
  } cases[] = {
      {"a density of 1e308", boundaries, replaceOnSecondLine(densities, "2.85", "1e308"), {}},
      // The layer under it then lies above it: taken as empty, and said.
      {"a boundary of -1e308",
       replaceOnSecondLine(boundaries, "-35000", "-1e308"),
       densities,
       {InvertedMessage("1.5 89.5")}},
  };
  const Recorded plain = RunFiles(kData / "bnds.dat", kData / "rho.dat", folder / "plain.dat");
  ASSERT_EQ(plain.report.cellsWritten, 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    crustdens::testfiles::WriteBytes(folder / "bnds.dat", c.boundaries);
    crustdens::testfiles::WriteBytes(folder / "rho.dat", c.densities);
    const Recorded run = RunFiles(folder / "bnds.dat", folder / "rho.dat", folder / "out.dat");
    EXPECT_EQ(run.report.outcome, RunOutcome::Completed);
    EXPECT_EQ(run.report.cellsWritten, 3u);
    EXPECT_EQ(run.report.cellsNotFinite, 1u);
    std::vector<std::string> said = c.before;
    said.push_back(std::string("1 ") + messages::kCellsNotFinite);
    EXPECT_EQ(run.messages, said);
    ASSERT_TRUE(run.report.weightedDensity.has_value());
    EXPECT_TRUE(std::isfinite(*run.report.weightedDensity));
    EXPECT_TRUE(std::isfinite(run.report.totals.totalVolume));
    EXPECT_EQ(ReadBytes(folder / "out.dat").find("1.5 89.5"), std::string::npos);
  }
}

// Model files saved as UTF-16 hold no line of numbers a run can read: said as such, for either
// file, with or without a byte-order mark, in either byte order.
TEST(RunCounts, Utf16ModelFilesAreNamedAsSuch) {
  const fs::path folder = crustdens::testfiles::FreshTestFolder("crustdens_counts_");
  auto utf16 = [](const std::string& text, const std::string& mark, bool bigEndian) {
    std::string wide = mark;
    for (char c : text) wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return wide;
  };
  const std::string boundaries = ReadBytes(kData / "bnds.dat");
  const std::string densities = ReadBytes(kData / "rho.dat");
  struct Case {
    const char* name;
    bool boundariesWide;
    std::string mark;
    bool bigEndian;
  } cases[] = {
      {"boundaries, little-endian with mark", true, "\xFF\xFE", false},
      {"densities, big-endian with mark", false, "\xFE\xFF", true},
      {"boundaries, little-endian without mark", true, "", false},
      {"densities, big-endian without mark", false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path wide = folder / "wide.dat";
    crustdens::testfiles::WriteBytes(wide,
                                     utf16(c.boundariesWide ? boundaries : densities, c.mark, c.bigEndian));
    const Recorded run = c.boundariesWide ? RunFiles(wide, kData / "rho.dat", folder / "out.dat")
                                          : RunFiles(kData / "bnds.dat", wide, folder / "out.dat");
    EXPECT_EQ(run.report.outcome, RunOutcome::EndedEarly);
    EXPECT_EQ(run.report.endMessage, std::string(messages::kCannotReadInput) + " \"" + wide.string() +
                                         "\": " + messages::kUtf16Input);
  }
}

// A FIFO as the boundaries file that sends nothing: nobody opens it for writing, or its writer
// sends one line and then waits. A cancel from another thread ends the run all the same. (Should
// the wait not end, a watchdog lets the writer go after 30 s, and the run then fails the test.)
TEST(RunCounts, ACancelEndsTheWaitOnAPipeThatSendsNothing) {
  const fs::path folder = crustdens::testfiles::FreshTestFolder("crustdens_counts_");
  const std::string firstLine =
      ReadBytes(kData / "bnds.dat").substr(0, ReadBytes(kData / "bnds.dat").find('\n') + 1);
  for (const bool writerComes : {false, true}) {
    SCOPED_TRACE(writerComes ? "one line, then nothing" : "no writer");
    const fs::path fifo = folder / (writerComes ? "one_line.fifo" : "no_writer.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::mutex mutex;
    std::condition_variable ended;
    bool runReturned = false;
    std::thread writer([&] {
      std::unique_lock lock(mutex);
      if (writerComes || !ended.wait_for(lock, std::chrono::seconds(30), [&] { return runReturned; })) {
        std::ofstream out(fifo, std::ios::binary);
        if (writerComes) out << firstLine << std::flush;
        ended.wait_for(lock, std::chrono::seconds(30), [&] { return runReturned; });
      }
    });
    std::atomic<bool> cancel{false};
    std::thread canceller([&cancel] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      cancel.store(true);
    });
    const Recorded run = RunFiles(fifo, kData / "rho.dat", folder / "out.dat", '.', &cancel);
    {
      std::lock_guard lock(mutex);
      runReturned = true;
    }
    ended.notify_all();
    canceller.join();
    writer.join();
    EXPECT_EQ(run.report.outcome, RunOutcome::Cancelled);
    // The whole line that came is a cell, written as a run line by line would have.
    EXPECT_EQ(run.report.cellsWritten, writerComes ? 1u : 0u);
  }
}

// The same for a grid given as a FIFO that nobody opens for writing.
TEST(RunCounts, ACancelEndsTheWaitOnAGridPipeThatSendsNothing) {
  const fs::path folder = crustdens::testfiles::FreshTestFolder("crustdens_counts_");
  const fs::path fifo = folder / "grid.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::mutex mutex;
  std::condition_variable ended;
  bool runReturned = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!ended.wait_for(lock, std::chrono::seconds(30), [&] { return runReturned; })) std::ofstream{fifo};
  });
  std::atomic<bool> cancel{false};
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.store(true);
  });
  RunRequest request;
  request.boundariesPath = (kData / "bnds.dat").string();
  request.densitiesPath = (kData / "rho.dat").string();
  request.gridPath = fifo.string();
  request.outputPath = (folder / "out.dat").string();
  RunCallbacks callbacks;
  callbacks.cancel = &cancel;
  const RunReport report = RunDensity(request, callbacks);
  {
    std::lock_guard lock(mutex);
    runReturned = true;
  }
  ended.notify_all();
  canceller.join();
  watchdog.join();
  EXPECT_EQ(report.outcome, RunOutcome::Cancelled);
  EXPECT_FALSE(fs::exists(folder / "out.dat"));
}

// A boundaries "file" that never ends a line: the cancel is seen while the line is read.
TEST(RunCounts, CancelStopsALineWithoutEnd) {
  const fs::path folder = crustdens::testfiles::FreshTestFolder("crustdens_counts_");
  std::atomic<bool> cancel{false};
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.store(true);
  });
  const Recorded run = RunFiles("/dev/zero", kData / "rho.dat", folder / "out.dat", '.', &cancel);
  canceller.join();
  EXPECT_EQ(run.report.outcome, RunOutcome::Cancelled);
  // Cancelled before its first cell line: no output is created.
  EXPECT_FALSE(fs::exists(folder / "out.dat"));
}

}  // namespace
}  // namespace crustdens
