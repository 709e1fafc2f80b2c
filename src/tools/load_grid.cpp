// Loads a grid file the way a run does and prints what was loaded and how long it took; for
// benchmarks and for looking at a file before running with it.
//   load_grid FILE [REPEATS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "grid/model/GridImport.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: load_grid FILE [REPEATS]\n");
    return 2;
  }
  const int repeats = argc == 3 ? std::atoi(argv[2]) : 1;
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    crustdens::GridImport grid([](std::string_view text) {
      std::fprintf(stderr, "load_grid: %.*s\n", static_cast<int>(text.size()), text.data());
    });
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = grid.LoadGrid(argv[1]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!loaded) return 1;
    if (seconds < best) best = seconds;
    if (i + 1 == repeats) {
      std::printf("format %d nx %u ny %u x %.10g..%.10g y %.10g..%.10g dx %.10g dy %.10g\n", grid.formatCode,
                  grid.nx, grid.ny, grid.xmin, grid.xmax, grid.ymin, grid.ymax, grid.dx, grid.dy);
      std::printf("zmin %.10g zmax %.10g zmean %.10g zstddev %.10g blanks %llu\n", grid.zmin, grid.zmax,
                  grid.zmean, grid.zstddev, static_cast<unsigned long long>(grid.blankCount));
      std::printf("best load of %d: %.3f s\n", repeats, best);
    }
  }
  return 0;
}
