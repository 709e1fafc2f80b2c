// The density run with the literal topography volume and land test kept in the tests
// (tests/geometry/LiteralTopography.h): one pair of lines after the other on one thread, every
// grid corner converted with its own sines and cosines, the same output lines and totals as the
// product's run. For the benchmark scripts; never part of the product.
//   bench-literal-run --boundaries F --densities F --grid F --output F --type crust|topo
#include <cstdio>
#include <string>

#include "BenchArgs.h"
#include "density/CellDensity.h"
#include "density/CellPairs.h"
#include "density/LineReader.h"
#include "density/OutputFile.h"
#include "geometry/LiteralTopography.h"
#include "grid/model/GridImport.h"

int main(int argc, char** argv) {
  using namespace crustdens;
  RunOptions options;
  options.densityType =
      bench::Option(argc, argv, "--type", "crust") == "crust" ? DensityType::Crust : DensityType::Topo;
  options.upperBoundary = UpperBoundary::ElevationGrid;

  const auto start = bench::Now();
  GridImport grid([](std::string_view text) {
    std::fprintf(stderr, "bench-literal-run: %.*s\n", static_cast<int>(text.size()), text.data());
  });
  if (!grid.LoadGrid(bench::Option(argc, argv, "--grid")) || !grid.inMemory) return 1;
  const auto loaded = bench::Now();

  const CellGeometry geometry(kEarthRadius);
  const testing::LiteralTopography topography(kEarthRadius, grid);
  const CellVolumes volumes{geometry, &topography};
  LineReader boundaries, densities;
  OutputFile output;
  if (!boundaries.Open(bench::Option(argc, argv, "--boundaries")) ||
      !densities.Open(bench::Option(argc, argv, "--densities")) ||
      !output.Open(bench::Option(argc, argv, "--output")))
    return 1;
  output.WriteHeader();
  RunTotals totals;
  unsigned long long written = 0;
  std::string boundariesLine, densitiesLine;
  CellPair pair;
  while (!boundaries.AtEnd()) {
    boundaries.ReadLine(boundariesLine);
    densities.ReadLine(densitiesLine);
    const PairKind kind = ParsePair(boundariesLine, densitiesLine, '.', pair);
    if (kind == PairKind::Mismatch) return 1;
    if (kind != PairKind::Cell) continue;
    const CellOutcome cell = EvaluateCell(options, pair.boundary, pair.density, volumes);
    cell.average.AddTo(totals);
    if (!cell.result.accepted) continue;
    output.WriteCell(pair.boundary.lon, pair.boundary.lat, pair.boundary.bound[1], cell.result.density);
    totals.totalVolume += cell.result.volume;
    totals.weightedSum += cell.result.volume * cell.result.density;
    ++written;
  }
  if (!output.Close()) return 1;
  const auto end = bench::Now();
  std::printf(
      "load_s %.4f\ncells_s %.4f\ncells_written %llu\nweighted_density %.17g\naverage_density %.17g\n",
      bench::Seconds(start, loaded), bench::Seconds(loaded, end), written,
      totals.weightedSum / totals.totalVolume,
      options.densityType == DensityType::Topo ? totals.densitySum / totals.layerCount : 0.0);
  return 0;
}
