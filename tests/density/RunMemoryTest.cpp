// The in-memory entry point: records as rows and the grid as arrays give the run on the files,
// line for line and bit for bit; without an output path no file is written; mismatched rows end
// the run as mismatched lines do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MessageLog.h"
#include "TestFiles.h"
#include "density/OutputFile.h"
#include "density/RunEngine.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;
using crustdens::testfiles::ReadBytes;

// Runs the same cells once from files and once from arrays and requires equal results, then checks
// two ways an in-memory run ends early. Rows and NodeRows turn the fixture files into the arrays a
// caller would pass, and RecordRun collects what either entry point reports through its callbacks.
// The row and grid structures only point into vectors held by the tests, so those vectors must
// stay alive and unchanged in size during a run.
const fs::path kData = fs::path(CRUSTDENS_TEST_DATA) / "run";

// The numbers of a text file, kRowLength a line.
std::vector<double> Rows(const fs::path& path, std::size_t rowLength) {
  std::ifstream in(path);
  std::vector<double> values;
  double v = 0.0;
  while (in >> v) values.push_back(v);
  // A remainder means that a line is short or that reading stopped at text that is not a number,
  // which would shift the columns of later rows.
  EXPECT_EQ(values.size() % rowLength, 0u) << path;
  return values;
}

struct Recorded {
  RunReport report;
  std::vector<std::string> cells;  // lon lat density volume of each written cell
  test::MessageLog messages;
  std::vector<double> fractions;
};

// A null inputs selects the run on files; otherwise the records, and the grid if there is one,
// come from memory. Both take the same callbacks, so their recordings can be compared directly.
Recorded RecordRun(const RunRequest& request, const MemoryInputs* inputs) {
  Recorded recorded;
  RunCallbacks callbacks;
  callbacks.messages = recorded.messages.Sink();
  callbacks.progress = [&recorded](RunPhase phase, double f) {
    if (phase == RunPhase::ReadingCells) recorded.fractions.push_back(f);
  };
  callbacks.cellWritten = [&recorded](const BoundaryRecord& b, const CellResult& c) {
    // The volume is not part of the output line, so it is appended here, to the six decimals of
    // to_string.
    recorded.cells.push_back(CellLine(b.lon, b.lat, b.bound[1], c.density) + std::to_string(c.volume));
  };
  recorded.report = inputs ? RunDensityInMemory(request, *inputs, callbacks) : RunDensity(request, callbacks);
  return recorded;
}

// The nodes of a loaded grid as a caller holds them: rows from the south, row-major.
struct NodeRows {
  // arrays points into these three vectors, so a copied NodeRows would still point at the storage
  // of the first one.
  std::vector<float> values;
  std::vector<double> x, y;
  GridArrays arrays;

  explicit NodeRows(const GridImport& grid) {
    for (std::uint32_t iy = 0; iy < grid.ny; ++iy) {
      // The last coordinate is taken from the grid's own edge, since ymin + iy * dy may differ
      // from it in the last bits.
      y.push_back(iy + 1 == grid.ny ? grid.ymax : grid.ymin + iy * grid.dy);
      // Longitude runs fastest, so node (ix, iy) lands at iy * nx + ix: with 25 nodes a row, node
      // (2, 1) is at 27.
      for (std::uint32_t ix = 0; ix < grid.nx; ++ix) values.push_back(grid.Node(ix, iy));
    }
    for (std::uint32_t ix = 0; ix < grid.nx; ++ix)
      x.push_back(ix + 1 == grid.nx ? grid.xmax : grid.xmin + ix * grid.dx);
    arrays = GridArrays{NodeMatrix<float>{values.data(), grid.nx, 1}, x.data(), x.size(), y.data(), y.size()};
  }
};

TEST(RunInMemory, RowsAndGridArraysGiveTheRunOnTheFiles) {
  const fs::path folder = testfiles::FreshTestFolder("crustdens_memory_");
  GridImport loaded;
  ASSERT_TRUE(loaded.LoadGrid((kData / "hill_surfer6.grd").string()));
  const NodeRows grid(loaded);
  const std::vector<double> boundaries = Rows(kData / "bnds_grid.dat", RecordRows::kBoundaryColumns);
  const std::vector<double> densities = Rows(kData / "rho_grid.dat", RecordRows::kDensityColumns);
  const RecordRows rows{boundaries.data(), densities.data(),
                        boundaries.size() / RecordRows::kBoundaryColumns};

  for (DensityType type : {DensityType::Topo, DensityType::Crust}) {
    RunRequest files;
    files.boundariesPath = (kData / "bnds_grid.dat").string();
    files.densitiesPath = (kData / "rho_grid.dat").string();
    files.gridPath = (kData / "hill_surfer6.grd").string();
    files.outputPath = (folder / "files.dat").string();
    // The upper boundary keeps its default, the elevation grid, so both runs need the grid.
    files.options.densityType = type;
    const Recorded onFiles = RecordRun(files, nullptr);
    ASSERT_EQ(onFiles.report.outcome, RunOutcome::Completed);
    ASSERT_GT(onFiles.report.cellsWritten, 1u);

    RunRequest memory;
    // Only the options and the output path are set; the three input paths stay empty because
    // inputs supplies the data.
    memory.options = files.options;
    memory.outputPath = (folder / "memory.dat").string();
    const MemoryInputs inputs{&rows, &grid.arrays};
    const Recorded inMemory = RecordRun(memory, &inputs);
    ASSERT_EQ(inMemory.report.outcome, RunOutcome::Completed)
        << testing::PrintToString(inMemory.messages.texts);
    EXPECT_EQ(inMemory.cells, onFiles.cells);
    // The sums are compared exactly, without a tolerance, so even a different order of additions
    // could fail here.
    EXPECT_EQ(inMemory.report.totals.weightedSum, onFiles.report.totals.weightedSum);
    EXPECT_EQ(inMemory.report.totals.densitySum, onFiles.report.totals.densitySum);
    EXPECT_EQ(inMemory.report.weightedDensity, onFiles.report.weightedDensity);
    EXPECT_EQ(ReadBytes(memory.outputPath), ReadBytes(files.outputPath));
    EXPECT_EQ(inMemory.fractions.back(), 1.0);

    // Without an output path the cells only reach the callback.
    memory.outputPath.clear();
    const Recorded noFile = RecordRun(memory, &inputs);
    EXPECT_EQ(noFile.cells, onFiles.cells);
    // The two entries are files.dat and memory.dat. The second density type overwrites them, so
    // the count holds on both passes.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  }
}

TEST(RunInMemory, MismatchedRowsEndTheRunAfterTheCellsBeforeThem) {
  std::vector<double> boundaries = Rows(kData / "bnds.dat", RecordRows::kBoundaryColumns);
  std::vector<double> densities = Rows(kData / "rho.dat", RecordRows::kDensityColumns);
  // Index 2 * kDensityColumns is the first column of the third row. The boundaries keep -179.5
  // there, so the positions differ by one degree.
  densities[2 * RecordRows::kDensityColumns] = -178.5;  // the third cell's longitude
  // The arrays carry no length of their own, so the count of 4 must not exceed the rows in either
  // vector.
  const RecordRows rows{boundaries.data(), densities.data(), 4};
  RunRequest request;
  request.options.densityType = DensityType::Crust;
  // With this upper boundary no grid is needed, so the null grid below is not what ends the run.
  request.options.upperBoundary = UpperBoundary::BottomWater;
  const MemoryInputs inputs{&rows, nullptr};
  const Recorded run = RecordRun(request, &inputs);
  EXPECT_EQ(run.report.outcome, RunOutcome::EndedEarly);
  EXPECT_EQ(run.report.endMessage,
            std::string(messages::kDifferentPosition) +
                " (row 3): row 3 of the boundaries array is at longitude -179.5, latitude "
                "-89.5; row 3 of the densities array at longitude -178.5, latitude -89.5");
  // Rows 1 and 2 were already handed to the callback when row 3 ended the run; they are not taken
  // back.
  EXPECT_EQ(run.cells.size(), 2u);
}

TEST(RunInMemory, AGridIsStillRequiredWhereTheGridIsTheUpperBoundary) {
  const std::vector<double> boundaries = Rows(kData / "bnds.dat", RecordRows::kBoundaryColumns);
  const std::vector<double> densities = Rows(kData / "rho.dat", RecordRows::kDensityColumns);
  const RecordRows rows{boundaries.data(), densities.data(), 4};
  const MemoryInputs inputs{&rows, nullptr};
  // A default request asks for the elevation grid, and neither a path nor arrays supply one.
  const Recorded run = RecordRun(RunRequest{}, &inputs);
  EXPECT_EQ(run.report.outcome, RunOutcome::EndedEarly);
  EXPECT_EQ(run.report.endMessage, messages::kGridPathRequired);
}

}  // namespace
}  // namespace crustdens
