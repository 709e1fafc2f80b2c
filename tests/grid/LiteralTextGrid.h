// The slow literal reader the fast text grid readers are checked against: header lines skipped
// with fgets, then one fscanf per node ("%f" for Surfer ASCII, "%lf" for ESRI ASCII), the
// statistics summed node after node in file order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crustdens::testing {

struct LiteralGrid {
  std::uint32_t nx = 0;
  std::uint32_t ny = 0;
  std::vector<float> nodes;  // column after column, data[ix][iy] = nodes[ix * ny + iy]
  std::uint64_t blanks = 0;
  double n = 0.0, s = 0.0, q = 0.0;
  double zmin = 1e38, zmax = -1e38;  // ESRI only

  float Node(std::uint32_t ix, std::uint32_t iy) const { return nodes[std::size_t{ix} * ny + iy]; }
  double Mean() const { return s / n; }
  double SampleStdDev() const;
};

// Skips headerLines lines, then reads nx * ny nodes; false when a node cannot be read.
// Surfer: rows from the south, a value at or above 1.70141e38 or a NaN is blank.
bool ReadLiteralSurfer(const std::string& path, int headerLines, std::uint32_t nx, std::uint32_t ny,
                       LiteralGrid& grid);
// ESRI: rows from the north; a value within 1e-6 of noData (when hasNoData) or a NaN is blank
// and becomes 1.70141e38f.
bool ReadLiteralEsri(const std::string& path, int headerLines, std::uint32_t nx, std::uint32_t ny,
                     bool hasNoData, double noData, LiteralGrid& grid);

// Float equality of bit patterns, so that NaNs compare and -0 differs from 0.
bool SameBits(float a, float b);

}  // namespace crustdens::testing
