// Densities weighed over the cell shapes a run kept give what a fresh run over those cells (the
// cells it wrote) with those densities gives: every cell's density and volume, the totals and the summary,
// for both types, with and without the grid, and whatever the number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "density/DensityEnsemble.h"
#include "density/RunEngine.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

// CRUSTDENS_TEST_DATA is a string macro the build has to define; the cases below name their files
// relative to this folder.
const fs::path kData = fs::path(CRUSTDENS_TEST_DATA) / "run";

// Reads the numbers into one flat vector, so the row width is up to the caller. Reading stops at
// the end or at the first token that is no number, and a file that does not open gives an empty
// vector.
std::vector<double> Rows(const fs::path& path) {
  std::ifstream in(path);
  std::vector<double> values;
  for (double v = 0.0; in >> v;) values.push_back(v);
  return values;
}

// What a run wrote: each cell's row of the inputs, shape, density and volume.
struct WrittenRun {
  RunReport report;
  // Parallel to shapes, density and volume: entry i of each belongs to the i-th cell written.
  std::vector<std::size_t> rows;
  std::vector<CellShape> shapes;
  std::vector<double> density, volume;
};

WrittenRun RunOver(const RunOptions& options, const std::vector<double>& boundaries,
                   const std::vector<double>& densities, const GridArrays* grid) {
  RunRequest request;
  request.options = options;
  // Only points into the two vectors, which must outlive the run. The row count comes from the
  // boundaries alone, so the densities must hold at least as many rows.
  const RecordRows records{boundaries.data(), densities.data(),
                           boundaries.size() / RecordRows::kBoundaryColumns};
  WrittenRun run;
  RunCallbacks callbacks;
  // The row is found by exact equality of the centre. A centre that occurs twice in the input
  // would add two rows for one cell and shift the rows against the shapes; the size check in the
  // test stops on that.
  callbacks.cellWritten = [&](const BoundaryRecord& b, const CellResult& c) {
    for (std::size_t i = 0; i < records.count; ++i) {
      if (boundaries[i * RecordRows::kBoundaryColumns] == b.lon &&
          boundaries[i * RecordRows::kBoundaryColumns + 1] == b.lat)
        run.rows.push_back(i);
    }
    run.shapes.push_back(c.shape);
    run.density.push_back(c.density);
    run.volume.push_back(c.volume);
  };
  run.report = RunDensityInMemory(request, MemoryInputs{&records, grid}, callbacks);
  return run;
}

// Other densities for every cell: each layer's changed apart, some to 0 (a topo cell over relief
// without an upper-sediment density gets none) and one below 0.
std::vector<double> OtherDensities(const std::vector<double>& densities) {
  // The first two columns, longitude and latitude, stay as they are, so the changed rows still
  // belong to the same cells.
  std::vector<double> other = densities;
  const std::size_t columns = RecordRows::kDensityColumns;
  for (std::size_t i = 0; i < other.size() / columns; ++i) {
    // The factor depends on both layer and row, so a mix-up of either shows in the results: row 4,
    // layer 2 gets 1 + 0.03 + 0.012 = 1.042. The fixed values below must come after this scaling,
    // or they would be scaled too.
    for (int k = 0; k < kLayerCount; ++k) other[i * columns + 2 + k] *= 1.0 + 0.01 * (k + 1) + 0.003 * i;
    if (i % 3 == 1) other[i * columns + 2 + kUpperSediments] = 0.0;
    if (i % 3 == 2) other[i * columns + 2 + kMiddleSediments] = -1.0;
    other[i * columns + 2 + kIce] = 0.9;
  }
  return other;
}

// The rows of the records at `rows`, in that order.
std::vector<double> Take(const std::vector<double>& values, std::size_t columns,
                         const std::vector<std::size_t>& rows) {
  std::vector<double> taken;
  // Each index must be below the number of rows in `values`; nothing here checks it.
  for (std::size_t row : rows)
    taken.insert(taken.end(), values.begin() + row * columns, values.begin() + (row + 1) * columns);
  return taken;
}

void ExpectClose(double actual, double expected, const char* what) {
  // The tolerance is purely relative, so an expected value of 0 must be met exactly.
  EXPECT_NEAR(actual, expected, 1e-12 * std::abs(expected)) << what;
}

void ExpectClose(const std::optional<double>& actual, const std::optional<double>& expected,
                 const char* what) {
  // A failed ASSERT leaves only this helper, and the calling test goes on. It also keeps the line
  // below from reading an optional that is empty.
  ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
  if (expected) ExpectClose(*actual, *expected, what);
}

TEST(DensityEnsemble, GivesTheFreshRunOverTheSameCells) {
  GridImport hill;
  ASSERT_TRUE(hill.LoadGrid((kData / "hill_surfer6.grd").string()));
  std::vector<float> nodes;
  std::vector<double> x, y;
  // Nodes are stored row by row from ymin up, with longitude running fastest, which is what the
  // strides of nx and 1 in the NodeMatrix below describe.
  for (std::uint32_t iy = 0; iy < hill.ny; ++iy) {
    y.push_back(hill.ymin + iy * hill.dy);
    for (std::uint32_t ix = 0; ix < hill.nx; ++ix) nodes.push_back(hill.Node(ix, iy));
  }
  for (std::uint32_t ix = 0; ix < hill.nx; ++ix) x.push_back(hill.xmin + ix * hill.dx);
  // Holds pointers into nodes, x and y, so none of them may grow or go away while a run uses the
  // grid.
  const GridArrays grid{NodeMatrix<float>{nodes.data(), hill.nx, 1}, x.data(), x.size(), y.data(), y.size()};

  struct Case {
    const char* name;
    DensityType type;
    bool withGrid;
    const char* boundaries;
    const char* densities;
  } cases[] = {
      {"crust, water", DensityType::Crust, false, "bnds.dat", "rho.dat"},
      {"topo, water", DensityType::Topo, false, "bnds.dat", "rho.dat"},
      {"crust, grid", DensityType::Crust, true, "bnds_grid.dat", "rho_grid.dat"},
      {"topo, grid", DensityType::Topo, true, "bnds_grid.dat", "rho_grid.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.densityType = c.type;
    options.upperBoundary = c.withGrid ? UpperBoundary::ElevationGrid : UpperBoundary::BottomWater;
    options.include.fill(true);
    const std::vector<double> boundaries = Rows(kData / c.boundaries);
    const std::vector<double> densities = Rows(kData / c.densities);
    const WrittenRun first = RunOver(options, boundaries, densities, c.withGrid ? &grid : nullptr);
    ASSERT_EQ(first.report.outcome, RunOutcome::Completed);
    // A single cell could show neither a wrong cell order nor a wrong split over threads.
    ASSERT_GT(first.shapes.size(), 1u);
    ASSERT_EQ(first.rows.size(), first.shapes.size());

    // The fresh runs: the cells the first run wrote, with its densities and with the other ones.
    const std::vector<double> other = OtherDensities(densities);
    // Cells the first run left out are dropped here, because the ensemble gets shapes only for the
    // written ones. For the same reason its reports are held against `again` and not against
    // `first`.
    const std::vector<double> cellBoundaries = Take(boundaries, RecordRows::kBoundaryColumns, first.rows);
    const WrittenRun again =
        RunOver(options, cellBoundaries, Take(densities, RecordRows::kDensityColumns, first.rows),
                c.withGrid ? &grid : nullptr);
    // This run may write fewer cells than it is given, since the changed densities can leave a
    // cell without a result.
    const WrittenRun fresh =
        RunOver(options, cellBoundaries, Take(other, RecordRows::kDensityColumns, first.rows),
                c.withGrid ? &grid : nullptr);
    ASSERT_EQ(fresh.report.outcome, RunOutcome::Completed);

    // Two models: the first run's densities and the other ones, on one and on two threads.
    const std::size_t cells = first.shapes.size();
    // Laid out by model, then cell, then layer, without the two centre columns. With 3 cells and 9
    // layers, cell 2 of model 1 starts at (1 * 3 + 2) * 9 = 45.
    std::vector<double> rho;
    for (const auto* set : {&densities, &other}) {
      for (std::size_t row : first.rows)
        rho.insert(rho.end(), set->begin() + row * RecordRows::kDensityColumns + 2,
                   set->begin() + (row + 1) * RecordRows::kDensityColumns);
    }
    for (const int threads : {1, 2}) {
      // One slot for each model and cell, made anew for each thread count so that values left by
      // the first pass cannot hide a slot the second one misses.
      std::vector<double> density(2 * cells), volume(2 * cells);
      const std::vector<RunReport> reports =
          WeighEnsemble(options, first.shapes, rho, 2, density, volume, threads);
      ASSERT_EQ(reports.size(), 2u);
      // Same order as the density sets in rho: model 0 has the first run's densities, model 1 the
      // other ones.
      const WrittenRun* expected[] = {&again, &fresh};
      for (std::size_t m = 0; m < 2; ++m) {
        const RunReport& report = reports[m];
        EXPECT_EQ(report.cellsWritten, expected[m]->report.cellsWritten);
        EXPECT_EQ(report.cellsNotFinite, expected[m]->report.cellsNotFinite);
        ExpectClose(report.totals.totalVolume, expected[m]->report.totals.totalVolume, "total volume");
        ExpectClose(report.totals.densitySum, expected[m]->report.totals.densitySum, "density sum");
        EXPECT_EQ(report.totals.layerCount, expected[m]->report.totals.layerCount);
        ExpectClose(report.weightedDensity, expected[m]->report.weightedDensity, "weighted density");
        ExpectClose(report.averageDensity, expected[m]->report.averageDensity, "average density");
        // The ensemble keeps a slot for every cell, with a NaN density where the model gives none,
        // while the fresh run lists written cells only. For densities 2.5, NaN, 2.7 the third slot
        // is compared with the second written cell.
        std::size_t written = 0;
        for (std::size_t i = 0; i < cells; ++i) {
          if (std::isnan(density[m * cells + i])) continue;
          ASSERT_LT(written, expected[m]->density.size());
          ExpectClose(density[m * cells + i], expected[m]->density[written], "cell density");
          ExpectClose(volume[m * cells + i], expected[m]->volume[written], "cell volume");
          ++written;
        }
        // Catches an ensemble that gives fewer cells than the fresh run; the assertion in the loop
        // catches one that gives more.
        EXPECT_EQ(written, expected[m]->density.size());
      }
    }
  }
}

}  // namespace
}  // namespace crustdens
