// The slow literal text grid reader of the tests.
#include "grid/LiteralTextGrid.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace crustdens::testing {

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// Reads byte by byte, so a header line may have any length. A line counts only with its newline:
// if the file ends first, even after some text, the result is false.
bool SkipLines(FILE* f, int lines) {
  for (int i = 0; i < lines; ++i) {
    // An int, because a char could not tell EOF from a byte of the file.
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
    }
    if (c == EOF) return false;
  }
  return true;
}

}  // namespace

// Needs at least two nodes, as the divisor is 0 for one. For 1, 2 and 6 the sums are n = 3, s = 9,
// q = 41, giving (123 - 81) / (2 * 3) = 7 under the root.
double LiteralGrid::SampleStdDev() const { return std::sqrt((n * q - s * s) / ((n - 1.0) * n)); }

bool ReadLiteralSurfer(const std::string& path, int headerLines, std::uint32_t nx, std::uint32_t ny,
                       LiteralGrid& grid) {
  File f(std::fopen(path.c_str(), "rb"), &std::fclose);
  // Up to here grid is untouched; a node that fails to read later leaves it partly filled. The
  // pointer does not call fclose when the open failed.
  if (!f || !SkipLines(f.get(), headerLines)) return false;
  grid = LiteralGrid{};
  grid.nx = nx;
  grid.ny = ny;
  grid.nodes.assign(std::size_t{nx} * ny, 0.0f);
  for (std::uint32_t r = 0; r < ny; ++r) {
    for (std::uint32_t c = 0; c < nx; ++c) {
      float v = 0.0f;
      if (std::fscanf(f.get(), "%f", &v) != 1) return false;
      if (std::isnan(v) || static_cast<double>(v) >= 1.70141e38) {
        ++grid.blanks;
        // A blank keeps the value read from the file; NaN alone is replaced.
        grid.nodes[std::size_t{c} * ny + r] = std::isnan(v) ? 1.70141e38f : v;
        continue;
      }
      grid.nodes[std::size_t{c} * ny + r] = v;
      grid.n += 1.0;
      grid.s += v;
      // Widened before multiplying, since the square of a large float would overflow in float.
      grid.q += static_cast<double>(v) * v;
    }
  }
  return true;
}

bool ReadLiteralEsri(const std::string& path, int headerLines, std::uint32_t nx, std::uint32_t ny,
                     bool hasNoData, double noData, LiteralGrid& grid) {
  File f(std::fopen(path.c_str(), "rt"), &std::fclose);
  if (!f || !SkipLines(f.get(), headerLines)) return false;
  grid = LiteralGrid{};
  grid.nx = nx;
  grid.ny = ny;
  grid.nodes.assign(std::size_t{nx} * ny, 0.0f);
  for (std::uint32_t r = 0; r < ny; ++r) {
    for (std::uint32_t c = 0; c < nx; ++c) {
      double v = 0.0;
      if (std::fscanf(f.get(), "%lf", &v) != 1) return false;
      // The first row of the file is the northernmost and goes to the highest index: with ny 3,
      // rows 0, 1, 2 land at 2, 1, 0.
      float& node = grid.nodes[std::size_t{c} * ny + (ny - 1 - r)];
      if (std::isnan(v) || (hasNoData && noData - 1e-6 <= v && v <= noData + 1e-6)) {
        ++grid.blanks;
        node = 1.70141e38f;
        continue;
      }
      // Two separate tests, so that the first value sets both extremes. They and the sums use the
      // double as read, before it is rounded to the float node.
      if (v < grid.zmin) grid.zmin = v;
      if (v > grid.zmax) grid.zmax = v;
      node = static_cast<float>(v);
      grid.n += 1.0;
      grid.s += v;
      grid.q += v * v;
    }
  }
  return true;
}

bool SameBits(float a, float b) {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

}  // namespace crustdens::testing
