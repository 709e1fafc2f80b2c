// Writes a global netCDF-4 grid of floats in one-column chunks with the netCDF library, the layout
// that makes every strip of rows decode every chunk again unless the chunks are kept; for
// chunked-netcdf.sh.
//   bench-column-chunks FILE [NX NY]
#include <cstdio>
#include <string>

#include "grid/ChunkedNetcdf.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: bench-column-chunks FILE [NX NY]\n");
    return 2;
  }
  const std::size_t nx = argc == 4 ? std::stoul(argv[2]) : 10800, ny = argc == 4 ? std::stoul(argv[3]) : 5400;
  // A relief of a few kilometres that deflate does not shrink to nothing.
  const auto relief = [](std::size_t c, std::size_t r) {
    return static_cast<float>((c * 7919 + r * 104729) % 9000) - 5000.0f;
  };
  if (!crustdens::test::WriteChunkedNetcdf(argv[1], {nx, ny, {ny, 1}, false, relief})) {
    std::fprintf(stderr, "bench-column-chunks: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
