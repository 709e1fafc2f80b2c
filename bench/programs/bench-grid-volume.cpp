// The topography volume above height 0 of a whole global grid: TopographyVolume at b = 0 summed
// over the 64800 cells of 1 x 1 degree, which together take every square of the grid once. The
// cells are computed on all cores and summed in a fixed order. For comparison with
// `gmt grdvolume -C0` in the benchmark scripts.
//   bench-grid-volume GRID [--threads N]
#include <omp.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "geometry/CellGeometry.h"
#include "geometry/GridTopography.h"
#include "grid/model/GridImport.h"

int main(int argc, char** argv) {
  using namespace crustdens;
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench-grid-volume GRID [--threads N]\n");
    return 2;
  }
  const int requested = std::stoi(bench::Option(argc, argv, "--threads", "0"));
  const int threads = requested > 0 ? requested : omp_get_max_threads();
  const auto start = bench::Now();
  GridImport grid([](std::string_view text) {
    std::fprintf(stderr, "bench-grid-volume: %.*s\n", static_cast<int>(text.size()), text.data());
  });
  if (!grid.LoadGrid(argv[1]) || !grid.inMemory) return 1;
  const auto loaded = bench::Now();
  const GridTopography topography(kEarthRadius, grid);
  std::vector<double> cells(180 * 360);
#pragma omp parallel for schedule(dynamic, 8) num_threads(threads)
  for (int i = 0; i < 180 * 360; ++i) {
    cells[i] = topography.TopographyVolume(-179.5 + i % 360, -89.5 + i / 360, 0.0);
  }
  double volume = 0.0;
  for (double v : cells) volume += v;
  const auto end = bench::Now();
  std::printf("load_s %.4f\nvolume_s %.4f\nvolume_m3 %.17g\n", bench::Seconds(start, loaded),
              bench::Seconds(loaded, end), volume);
  return 0;
}
