// Micro-benchmarks of the cell layer volume and of input line parsing.
#include <benchmark/benchmark.h>

#include <string>

#include "density/Records.h"
#include "geometry/CellGeometry.h"

namespace crustdens {
namespace {

void BM_CellLayerVolume(benchmark::State& state) {
  const CellGeometry geometry(kEarthRadius);
  double lat = -89.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(geometry.CellLayerVolume(10.5, lat, -1200.0, 8000.0));
    // Latitude runs from -89.5 to 89.5 in steps of 1 and then starts again, so 180 latitudes take
    // turns; these halves are exact in a double, so the sum never drifts past the end test.
    lat = lat >= 89.5 ? -89.5 : lat + 1.0;
  }
}
BENCHMARK(BM_CellLayerVolume);

void BM_ParseBoundaryLine(benchmark::State& state) {
  // Mixed separators (leading blanks, a tab, a semicolon, runs of spaces) and a CRLF ending give
  // NormaliseLine work to do before the twelve numbers are parsed.
  const std::string line =
      "  -179.5\t89.5;   0.000   -2150.000 -2150.000 -2850.000 -2850.000  -3160.000 -8340.000 "
      "-14520.000 -20170.000 -80000.000\r\n";
  BoundaryRecord record;
  for (auto _ : state) {
    // Normalising stays inside the loop, so the time covers both steps from raw line to record.
    const std::string normalised = NormaliseLine(line, '.');
    benchmark::DoNotOptimize(ParseBoundaryLine(normalised, '.', record));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ParseBoundaryLine);

void BM_ParseDensityLine(benchmark::State& state) {
  // Eleven numbers parted by single spaces: unlike the boundary line, this has no mixed separators
  // or line ending.
  const std::string line = "-179.5 89.5 1.02 0.92 1.70 2.00 2.40 2.70 2.80 2.90 3.30";
  DensityRecord record;
  for (auto _ : state) {
    const std::string normalised = NormaliseLine(line, '.');
    benchmark::DoNotOptimize(ParseDensityLine(normalised, '.', record));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ParseDensityLine);

}  // namespace
}  // namespace crustdens
