// Runs over streamed grids. Every format and row order gives, byte for byte, the output that the
// whole-grid run of the landed code wrote on the same inputs (recorded in tests/data/stream); the
// same grid handed over in memory a few rows at a time, from either end, gives the same file as
// when handed over whole; cells in scrambled input order keep their lines in that order; a damaged
// grid ends the run with its reader's message before any cell line is written.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "density/OutputFile.h"
#include "density/RunEngine.h"
#include "grid/model/GridImport.h"
#include "grid/model/MemoryGridRows.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;
using testfiles::ReadBytes;

const fs::path kData = fs::path(CRUSTDENS_TEST_DATA);
const fs::path kStream = kData / "stream";

struct Ran {
  RunReport report;
  std::vector<std::string> messages;
  std::string output;
};

Ran RunTo(RunRequest request, const fs::path& output) {
  Ran ran;
  request.outputPath = output.string();
  RunCallbacks callbacks;
  callbacks.messages = [&ran](std::string_view text) { ran.messages.emplace_back(text); };
  ran.report = RunDensity(request, callbacks);
  ran.output = ReadBytes(output);
  return ran;
}

RunRequest Request(const std::string& grid, DensityType type, const std::string& cells = "") {
  RunRequest request;
  request.boundariesPath = (kStream / ("bnds" + cells + ".dat")).string();
  request.densitiesPath = (kStream / ("rho" + cells + ".dat")).string();
  request.gridPath = grid;
  request.options.densityType = type;
  return request;
}

const char* TypeName(DensityType type) { return type == DensityType::Topo ? "topo" : "crust"; }

// Every format the run reads, with both row orders (Surfer and Geosoft from the south, ESRI ASCII
// and the GDAL rasters from the north) and Geosoft in both element orders.
const char* const kGrids[] = {
    "surface/surface_gdal.s7.grd",
    "surface/surface_gdal.s6.grd",
    "surface/surface_gmt.s6.grd",
    "surface/surface_gdal.dsaa.grd",
    "surface/surface_gdal.asc",
    "surface/surface_gmt.asc",
    "surface/surface_rows.geosoft.grd",
    "surface/surface_columns.geosoft.grd",
    "surface/surface.nc",
    "gdal/surface_gdal.nc",
    "gdal/surface_area.tif",
    "gdal/surface_gmt_i16.tif",
};

TEST(StreamedRun, EveryFormatGivesTheOutputOfTheWholeGridRun) {
  const fs::path folder = testfiles::FreshTestFolder("crustdens_stream_");
  for (const char* grid : kGrids) {
    for (DensityType type : {DensityType::Topo, DensityType::Crust}) {
      const std::string name = fs::path(grid).filename().string() + "-" + TypeName(type);
      const Ran ran = RunTo(Request((kData / grid).string(), type), folder / (name + ".dat"));
      EXPECT_EQ(ran.report.outcome, RunOutcome::Completed) << name;
      EXPECT_EQ(ran.output, ReadBytes(kStream / ("expected-" + name + ".dat"))) << name;
    }
  }
}

// A grid the run can only see a few rows of at a time: the rows held move along, are compacted
// and grow, from either end of the grid, and the file stays that of the grid handed over whole;
// on one thread and on two, with blocks stored while the next is read and without.
TEST(StreamedRun, BlocksOfAFewRowsFromEitherEndGiveTheWholeGridsOutput) {
  const fs::path folder = testfiles::FreshTestFolder("crustdens_stream_");
  std::vector<fs::path> grids = {kData / "run/hill_surfer6.grd", kData / "surface/surface_gdal.s6.grd"};
  const fs::path relief = fs::path(CRUSTDENS_SHARED_DATA) / "derived/etopo60_surfer6.grd";
  if (testfiles::RealDataPresent(relief)) grids.push_back(relief);
  for (const fs::path& path : grids) {
    GridImport grid;
    ASSERT_TRUE(grid.LoadGrid(path.string())) << path;
    for (DensityType type : {DensityType::Topo, DensityType::Crust}) {
      // Cells over the whole globe: those of the fixtures' model files and every 97th of CRUST1.0.
      RunRequest request = Request("", type);
      if (path.filename() == "hill_surfer6.grd") {
        request.boundariesPath = (kData / "run/bnds_grid.dat").string();
        request.densitiesPath = (kData / "run/rho_grid.dat").string();
      }
      request.gridRows = std::make_shared<MemoryGridRows>(grid, grid.ny);
      const Ran whole = RunTo(request, folder / "whole.dat");
      ASSERT_EQ(whole.report.outcome, RunOutcome::Completed) << path;
      struct Banding {
        std::uint32_t rows;
        bool northFirst, keepPrevious;
        int threads;
      };
      for (const Banding& b : std::vector<Banding>{{1, false, true, 2},
                                                   {2, true, true, 2},
                                                   {3, false, false, 2},
                                                   {7, true, false, 2},
                                                   {5, false, true, 1},
                                                   {64, false, true, 2}}) {
        request.gridRows = std::make_shared<MemoryGridRows>(grid, b.rows, b.northFirst, b.keepPrevious);
        request.threads = b.threads;
        const Ran banded = RunTo(request, folder / "banded.dat");
        const std::string what = fmt::format("{}: {} rows, north first {}, previous kept {}, {} threads",
                                             path.string(), b.rows, b.northFirst, b.keepPrevious, b.threads);
        EXPECT_EQ(banded.report.outcome, RunOutcome::Completed) << what;
        EXPECT_EQ(banded.output, whole.output) << what;
        EXPECT_EQ(banded.report.cellsWritten, whole.report.cellsWritten) << what;
        EXPECT_EQ(banded.report.weightedDensity, whole.report.weightedDensity) << what;
        EXPECT_EQ(banded.report.averageDensity, whole.report.averageDensity) << what;
      }
      request.threads = 0;
    }
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The cell position of an output line.
std::string Position(const std::string& line) {
  std::istringstream in(line);
  double lon = 0, lat = 0;
  in >> lon >> lat;
  return std::to_string(lon) + " " + std::to_string(lat);
}

TEST(StreamedRun, CellsInScrambledOrderKeepTheirLinesInThatOrder) {
  const fs::path folder = testfiles::FreshTestFolder("crustdens_stream_");
  for (const char* grid : {"surface/surface_gdal.asc", "surface/surface_gdal.s7.grd"}) {
    const Ran ordered = RunTo(Request((kData / grid).string(), DensityType::Crust), folder / "ordered.dat");
    const Ran scrambled =
        RunTo(Request((kData / grid).string(), DensityType::Crust, "_scrambled"), folder / "scrambled.dat");
    ASSERT_EQ(scrambled.report.outcome, RunOutcome::Completed);
    std::map<std::string, std::string> byPosition;
    for (const std::string& line : Lines(ordered.output)) byPosition[Position(line)] = line;
    // The scrambled run's lines follow its own input, and each is the ordered run's line.
    const std::vector<std::string> lines = Lines(scrambled.output);
    const std::vector<std::string> inputs = Lines(ReadBytes(kStream / "bnds_scrambled.dat"));
    ASSERT_EQ(lines.size(), inputs.size() + 1) << grid;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      EXPECT_EQ(Position(lines[i]), Position(inputs[i - 1])) << grid << " line " << i;
      EXPECT_EQ(lines[i], byPosition[Position(lines[i])]) << grid;
    }
  }
}

// Damage found only while the rows stream (the last row of a text grid, a pipe that ends early)
// ends the run with the reader's message, before any cell line: no output is created.
TEST(StreamedRun, ADamagedGridEndsTheRunBeforeAnyCellLine) {
  const fs::path folder = testfiles::FreshTestFolder("crustdens_stream_");
  std::string esri = ReadBytes(kData / "surface/surface_gdal.asc");
  const std::size_t lastNode = esri.find_last_not_of(" \r\n");
  ASSERT_NE(lastNode, std::string::npos);
  esri[lastNode] = 'x';  // the last row's last node is no number
  const fs::path damaged = folder / "last_row.asc";
  std::ofstream(damaged, std::ios::binary) << esri;

  const Ran text = RunTo(Request(damaged.string(), DensityType::Crust), folder / "text.dat");
  EXPECT_EQ(text.report.outcome, RunOutcome::EndedEarly);
  ASSERT_EQ(text.messages.size(), 1u);
  EXPECT_NE(text.messages[0].find("not a usable number in node row 5"), std::string::npos)
      << text.messages[0];
  EXPECT_EQ(text.report.endMessage, text.messages[0]);
  EXPECT_FALSE(fs::exists(folder / "text.dat"));

  // A Surfer 6 grid cut in its third row, given through a FIFO: its size is not known beforehand.
  const std::string s6 = ReadBytes(kData / "surface/surface_gdal.s6.grd");
  const fs::path fifo = folder / "cut.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << s6.substr(0, 56 + 4 * 7 * 2 + 10); });
  const Ran cut = RunTo(Request(fifo.string(), DensityType::Crust), folder / "cut.dat");
  writer.join();
  EXPECT_EQ(cut.report.outcome, RunOutcome::EndedEarly);
  EXPECT_EQ(cut.messages, std::vector<std::string>{"Error by reading grid " + fifo.string() +
                                                   ": the file ends in node row 3 of 5"});
  EXPECT_FALSE(fs::exists(folder / "cut.dat"));
}

}  // namespace
}  // namespace crustdens
