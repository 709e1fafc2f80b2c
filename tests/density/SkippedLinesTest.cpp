// What a run says of the lines it could not read: each message names the file, the line and the
// values concerned and what to do (the model's own CRUST1.0 files: the import command; a header
// line in one file only: that line and both places; skipped lines: the first of each file and why).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "density/RunEngine.h"
#include "density/SkippedLines.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;
using crustdens::testfiles::ReadBytes;
using crustdens::testfiles::WriteBytes;

const fs::path kData = fs::path(CRUSTDENS_TEST_DATA) / "run";

struct Recorded {
  RunReport report;
  std::vector<std::string> messages;
};

Recorded RunOn(const fs::path& boundaries, const fs::path& densities, const fs::path& output) {
  RunRequest request;
  request.boundariesPath = boundaries.string();
  request.densitiesPath = densities.string();
  request.outputPath = output.string();
  request.options.densityType = DensityType::Crust;
  request.options.upperBoundary = UpperBoundary::BottomWater;
  Recorded recorded;
  RunCallbacks callbacks;
  callbacks.messages = [&recorded](std::string_view text) { recorded.messages.emplace_back(text); };
  recorded.report = RunDensity(request, callbacks);
  return recorded;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + "\n";
  return all;
}

// The first lines of a file, one line changed.
std::string WithLine(const std::string& text, std::size_t index, const std::string& line) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  lines[index] = line;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(SkippedLines, EachMessageNamesTheFileTheLineAndWhy) {
  const fs::path folder = crustdens::testfiles::FreshTestFolder("crustdens_skipped_");
  const std::string bnds = ReadBytes(kData / "bnds.dat");
  const std::string rho = ReadBytes(kData / "rho.dat");
  const std::string header = "LON LAT Top_Water Bot_Water\n";
  struct Case {
    const char* name;
    std::string boundaries, densities;
    RunOutcome outcome;
    std::vector<std::string> parts;  // each found in what the run said, in this order
  } cases[] = {
      {"a header line in the boundaries file only",
       header + bnds,
       rho,
       RunOutcome::EndedEarly,
       {"Different longitude or latitude (line 2): line 2 of {B} is at longitude 0.5, latitude 89.5; line 2 "
        "of "
        "{D} at longitude 1.5, latitude 89.5",
        "Line 1 of {B} is a header line that {D} does not have (\"LON LAT Top_Water Bot_Water\")",
        "Remove it, or give {D} a header line too"}},
      {"a header line in the densities file only",
       bnds,
       header + rho,
       RunOutcome::EndedEarly,
       {"(line 2): line 2 of {B} is at longitude 1.5, latitude 89.5; line 2 of {D} at longitude 0.5, "
        "latitude "
        "89.5",
        "Line 1 of {D} is a header line that {B} does not have"}},
      {"a short line and a word among the densities",
       WithLine(bnds, 1, "1.5 89.5 500 500 500"),
       WithLine(rho, 3, "10.5 45.5 1.02 0.92 1.9 x 2.5 0 2.82 2.97 3.31"),
       RunOutcome::Completed,
       {"Line 2 of {B} is not read: it holds 5 fields where a boundaries line needs 12 (lon, lat, ten "
        "boundary "
        "heights); line 4 of {D} is not read: field 6, \"x\", is not a number. 2 line pairs were not read as "
        "cells"}},
      {"a densities file shorter than the boundaries",
       bnds,
       WithLine(rho, 0, "0.5 89.5 1.02 0.92 2.0 2.2 2.4 2.7 2.8 2.9 3.3").substr(0, rho.find('\n') + 1),
       RunOutcome::Completed,
       {"Line 2 of {D} is not read: the file ends before it. 3 line pairs"}},
      {"a cell beyond the pole",
       WithLine(bnds, 0, "0.5 95 0 -3000 -3000 -3100 -3300 -3500 -6000 -9000 -12000 -20000"),
       WithLine(rho, 0, "0.5 95 1.02 0.92 2.0 2.2 2.4 2.7 2.8 2.9 3.3"),
       RunOutcome::Completed,
       {"Line 1 of {B} is not read: its cell's centre, at latitude 95, lies beyond the pole: no cell of the "
        "globe; "
        "line 1 of {D} is not read: its cell's centre, at latitude 95, lies beyond the pole",
        ". 1 line pairs were not read as cells"}},
      {"files swapped",
       rho,
       bnds,
       RunOutcome::EndedEarly,
       {std::string(messages::kNoCellRead) + " (4 line pairs of {B} skipped)",
        "Line 1 of {B} is not read: it holds 11 fields where a boundaries line needs 12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path b = folder / "B", d = folder / "D";
    WriteBytes(b, c.boundaries);
    WriteBytes(d, c.densities);
    const Recorded run = RunOn(b, d, folder / "out.dat");
    EXPECT_EQ(run.report.outcome, c.outcome);
    const std::string said = Joined(run.messages);
    std::size_t from = 0;
    for (std::string part : c.parts) {
      // {B} and {D} stand for the two paths.
      for (const auto& [mark, path] : {std::pair{"{B}", b.string()}, std::pair{"{D}", d.string()}}) {
        for (std::size_t at = part.find(mark); at != std::string::npos;
             at = part.find(mark, at + path.size()))
          part.replace(at, 3, path);
      }
      const std::size_t at = said.find(part, from);
      EXPECT_NE(at, std::string::npos) << "missing: " << part << "\nin: " << said;
      if (at != std::string::npos) from = at + part.size();
    }
  }
}

// The model's own files, and its own files given the wrong way round: named as such, with the
// import to run; the command it gives converts them.
TEST(SkippedLines, TheModelsOwnFilesAreNamedWithTheImportToRun) {
  const fs::path shared = CRUSTDENS_SHARED_DATA;
  CRUSTDENS_REQUIRE_REAL_DATA(shared / "crust1.bnds");
  const fs::path folder = crustdens::testfiles::FreshTestFolder("crustdens_native_");
  const std::string bnds = (shared / "crust1.bnds").string(), rho = (shared / "crust1.rho").string();
  const std::string command =
      "crustdens import-crust1 --bnds " + bnds + " --rho " + rho +
      " --boundaries crust1_bnds.dat --densities crust1_rho.dat --bottom-thickness 10000";
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "swapped" : "in order");
    const Recorded run =
        swapped ? RunOn(rho, bnds, folder / "out.dat") : RunOn(bnds, rho, folder / "out.dat");
    EXPECT_EQ(run.report.outcome, RunOutcome::EndedEarly);
    const std::string& said = run.report.endMessage;
    EXPECT_NE(said.find("in the CRUST1.0 model's own layout (64800 lines"), std::string::npos) << said;
    EXPECT_TRUE(said.ends_with("\n" + command)) << said;
  }
  // A file of that layout with a line less is not taken for the model's.
  std::ifstream in(bnds);
  std::ofstream out(folder / "short.bnds");
  std::string line;
  for (std::uint64_t i = 0; std::getline(in, line) && i + 1 < kNativeCrust1Lines; ++i) out << line << '\n';
  out.close();
  const Recorded shortRun = RunOn(folder / "short.bnds", rho, folder / "out.dat");
  EXPECT_EQ(shortRun.report.endMessage.find("CRUST1.0"), std::string::npos) << shortRun.report.endMessage;
  EXPECT_NE(shortRun.report.endMessage.find(messages::kNoCellCauses), std::string::npos);
}

TEST(SkippedLines, TheImportCommandQuotesWhatAShellWouldSplit) {
  EXPECT_EQ(ImportCrust1Command("my model/crust1.bnds", "it's.rho"),
            "crustdens import-crust1 --bnds 'my model/crust1.bnds' --rho 'it'\\''s.rho' --boundaries "
            "crust1_bnds.dat --densities 'it'\\''s_rho.dat' --bottom-thickness 10000");
}

}  // namespace
}  // namespace crustdens
