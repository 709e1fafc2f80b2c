// Loading small grids, as the tests, the fuzz harnesses and a regional run do it thousands of
// times: the cost of a load beyond reading its few nodes (buffers, threads, files).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

// A 40 x 30 grid in the two text formats, written once to the temporary folder.
std::string WriteGrid(const char* name, const std::string& header) {
  std::string text = header;
  for (int r = 0; r < 30; ++r) {
    for (int c = 0; c < 40; ++c) text += fmt::format("{}{}", (r * 40 + c) % 97 - 40, c == 39 ? '\n' : ' ');
  }
  const std::string path = fmt::format("/tmp/crustdens-bench-{}", name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

void LoadSmall(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    GridImport grid;
    benchmark::DoNotOptimize(grid.LoadGrid(path));
  }
  std::remove(path.c_str());
}

void BM_LoadSmallEsriAscii(benchmark::State& state) {
  LoadSmall(state, WriteGrid("small.asc", "ncols 40\nnrows 30\nxllcorner 0\nyllcorner 0\ncellsize 1\n"));
}
BENCHMARK(BM_LoadSmallEsriAscii)->Unit(benchmark::kMicrosecond);

void BM_LoadSmallSurferAscii(benchmark::State& state) {
  LoadSmall(state, WriteGrid("small.grd", "DSAA\n40 30\n0 39\n0 29\n-40 56\n"));
}
BENCHMARK(BM_LoadSmallSurferAscii)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace crustdens
