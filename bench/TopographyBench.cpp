// The topography volume of one cell on a 1 arc-minute grid: the fast implementation against the
// literal one kept in the tests, on the same relief.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "geometry/GridTopography.h"
#include "geometry/LiteralTopography.h"

namespace crustdens {
namespace {

// 3 x 2 degrees of rolling relief around sea level at 1 arc-minute.
const GridImport& Relief() {
  static const std::unique_ptr<GridImport> grid = [] {
    auto g = std::make_unique<GridImport>(MessageSink{});
    g->nx = 181;
    g->ny = 121;
    g->xmin = 10.0;
    g->ymin = 45.0;
    g->dx = g->dy = 1.0 / 60.0;
    g->formatCode = kFormatSurfer7;
    g->DeriveFromSpacing();
    for (std::uint32_t ix = 0; ix < g->nx; ++ix)
      for (std::uint32_t iy = 0; iy < g->ny; ++iy)
        g->data[ix][iy] = static_cast<float>(400.0 * std::sin(ix * 0.21) * std::cos(iy * 0.17) + 150.0);
    return g;
  }();
  return *grid;
}

// The boundary height: -1000 m lies below the whole relief (every triangle whole, as in a crust
// run), 0 cuts about one square in eight (a coast).
void BM_TopographyVolumeFast(benchmark::State& state) {
  const GridTopography topo(kEarthRadius, Relief());
  const double b = static_cast<double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(topo.TopographyVolume(11.5, 45.5, b));
}
BENCHMARK(BM_TopographyVolumeFast)->Arg(-1000)->Arg(0);

void BM_TopographyVolumeLiteral(benchmark::State& state) {
  const testing::LiteralTopography topo(kEarthRadius, Relief());
  const double b = static_cast<double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(topo.Volume(11.5, 45.5, b));
}
BENCHMARK(BM_TopographyVolumeLiteral)->Arg(-1000)->Arg(0);

}  // namespace
}  // namespace crustdens
