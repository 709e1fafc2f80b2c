// The topography volume of one cell on a 1 arc-minute grid: the fast implementation against the
// literal one kept in the tests, on the same relief, with nodes on the cell edges and at the
// arc-minute cells' centres; and the six cells of the relief answered by the streamed pass, the
// rows coming 24 at a time, against six cells of the whole-grid implementation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "density/TopographyPass.h"
#include "geometry/GridTopography.h"
#include "geometry/LiteralTopography.h"
#include "grid/model/MemoryGridRows.h"

namespace crustdens {
namespace {

// 3 x 2 degrees of rolling relief around sea level at 1 arc-minute, with its nodes on the cell
// edges (gridline) or at the centres of the arc-minute cells (pixel: every cell cuts the squares
// along its edges).
const GridImport& Relief(bool pixel) {
  static const auto make = [](double offset) {
    auto g = std::make_unique<GridImport>(MessageSink{});
    g->nx = 181;
    g->ny = 121;
    g->xmin = 10.0 + offset;
    g->ymin = 45.0 + offset;
    g->dx = g->dy = 1.0 / 60.0;
    g->formatCode = kFormatSurfer7;
    g->DeriveFromSpacing();
    for (std::uint32_t ix = 0; ix < g->nx; ++ix)
      for (std::uint32_t iy = 0; iy < g->ny; ++iy)
        g->data[ix][iy] = static_cast<float>(400.0 * std::sin(ix * 0.21) * std::cos(iy * 0.17) + 150.0);
    return g;
  };
  static const std::unique_ptr<GridImport> gridline = make(0.0), centred = make(1.0 / 120.0);
  return pixel ? *centred : *gridline;
}

// The boundary height: -1000 m lies below the whole relief (every triangle whole, as in a crust
// run), 0 cuts about one square in eight (a coast).
// Arguments: the boundary height, and 1 for the pixel-registered grid.
void BM_TopographyVolumeFast(benchmark::State& state) {
  const GridTopography topo(kEarthRadius, Relief(state.range(1) != 0));
  const double b = static_cast<double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(topo.TopographyVolume(11.5, 45.5, b));
}
BENCHMARK(BM_TopographyVolumeFast)->Args({-1000, 0})->Args({0, 0})->Args({-1000, 1})->Args({0, 1});

void BM_TopographyVolumeLiteral(benchmark::State& state) {
  const testing::LiteralTopography topo(kEarthRadius, Relief(state.range(1) != 0));
  const double b = static_cast<double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(topo.Volume(11.5, 45.5, b));
}
BENCHMARK(BM_TopographyVolumeLiteral)->Args({-1000, 0})->Args({0, 0})->Args({-1000, 1})->Args({0, 1});

// The six cells of the relief at once, through the pass over its rows on one thread (the rows
// taken from memory, as a reader gives them).
void BM_TopographyPass(benchmark::State& state) {
  const GridImport& grid = Relief(state.range(1) != 0);
  const SquareRows squares(kEarthRadius,
                           GridLattice{grid.nx, grid.ny, grid.xmin, grid.ymin, grid.dx, grid.dy});
  std::vector<TopographyQuestion> questions;
  for (double lat : {45.5, 46.5})
    for (double lon : {10.5, 11.5, 12.5})
      questions.push_back({lon, lat, false, true, static_cast<double>(state.range(0))});
  std::vector<TopographyAnswer> answers;
  for (auto _ : state) {
    MemoryGridRows rows(grid, 24);
    AnswerOverRows(rows, squares, questions, 1, {}, answers);
    benchmark::DoNotOptimize(answers.data());
  }
}
BENCHMARK(BM_TopographyPass)->Args({-1000, 0})->Args({0, 0})->Args({-1000, 1})->Args({0, 1});

void BM_TopographyWholeGridSixCells(benchmark::State& state) {
  const GridTopography topo(kEarthRadius, Relief(state.range(1) != 0));
  const double b = static_cast<double>(state.range(0));
  for (auto _ : state) {
    for (double lat : {45.5, 46.5})
      for (double lon : {10.5, 11.5, 12.5}) benchmark::DoNotOptimize(topo.TopographyVolume(lon, lat, b));
  }
}
BENCHMARK(BM_TopographyWholeGridSixCells)->Args({-1000, 0})->Args({0, 0})->Args({-1000, 1})->Args({0, 1});

}  // namespace
}  // namespace crustdens
