// The three steps of a density run per cell, side by side: parsing a pair of lines, computing the
// cell (with the water or a 15 arc-minute grid as upper boundary) and formatting its output line.
// Their ratio shows how much of a run the cell computation is, which is what can be spread over
// threads while reading and writing stay in order.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "density/CellDensity.h"
#include "density/CellPairs.h"
#include "density/OutputFile.h"

namespace crustdens {
namespace {

const char* kBoundariesLine =
    "10.5 45.5 1200.00 1200.00 1200.00 1100.00 1100.00 1000.00 -10000.00 -20000.00 "
    "-35000.00 -60000.00";
const char* kDensitiesLine = "10.5 45.5 0.000 0.000 1.900 2.250 2.500 2.700 2.820 2.970 3.310";

// Rolling land around the cell at 15 arc-minutes, the sample grid's spacing.
const GridImport& Relief() {
  static const std::unique_ptr<GridImport> grid = [] {
    auto g = std::make_unique<GridImport>(MessageSink{});
    g->nx = 41;
    g->ny = 41;
    g->xmin = 5.0;
    g->ymin = 40.0;
    g->dx = g->dy = 0.25;
    g->formatCode = kFormatSurfer7;
    g->DeriveFromSpacing();
    for (std::uint32_t ix = 0; ix < g->nx; ++ix)
      for (std::uint32_t iy = 0; iy < g->ny; ++iy)
        g->data[ix][iy] = static_cast<float>(900.0 * std::sin(ix * 0.9) * std::cos(iy * 0.7) + 1100.0);
    return g;
  }();
  return *grid;
}

void BM_ParsePair(benchmark::State& state) {
  CellPair pair;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParsePair(kBoundariesLine, kDensitiesLine, '.', pair));
    benchmark::DoNotOptimize(pair);
  }
}
BENCHMARK(BM_ParsePair);

void EvaluateCellBench(benchmark::State& state, DensityType type, UpperBoundary upper) {
  CellPair pair;
  ParsePair(kBoundariesLine, kDensitiesLine, '.', pair);
  const CellGeometry geometry(kEarthRadius);
  const GridTopography topography(kEarthRadius, Relief());
  RunOptions options;
  options.densityType = type;
  options.upperBoundary = upper;
  const CellVolumes volumes{geometry, &topography};
  for (auto _ : state) benchmark::DoNotOptimize(EvaluateCell(options, pair.boundary, pair.density, volumes));
}
BENCHMARK_CAPTURE(EvaluateCellBench, CrustWater, DensityType::Crust, UpperBoundary::BottomWater);
BENCHMARK_CAPTURE(EvaluateCellBench, TopoWater, DensityType::Topo, UpperBoundary::BottomWater);
BENCHMARK_CAPTURE(EvaluateCellBench, CrustGrid, DensityType::Crust, UpperBoundary::ElevationGrid);
BENCHMARK_CAPTURE(EvaluateCellBench, TopoGrid, DensityType::Topo, UpperBoundary::ElevationGrid);

void BM_CellLine(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    AppendCellLine(out, 10.5, 45.5, 1200.0, 2.3456789);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CellLine);

}  // namespace
}  // namespace crustdens
