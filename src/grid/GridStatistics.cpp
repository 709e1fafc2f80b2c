// The statistics of the nodes finished once the last row is in.
#include "grid/GridStatistics.h"

#include <cmath>

namespace crustdens {

void NodeStatistics::Finish(double& zmean, double& zstddev) const {
  if (n > 1.0) {
    // Rounding can take n*q - s*s a little below zero when all values are equal; a NaN node
    // still shows as NaN.
    const double variance = (n * q - s * s) / ((n - 1.0) * n);
    zstddev = std::sqrt(variance < 0.0 ? 0.0 : variance);
    zmean = s / n;
  } else if (n == 1.0) {
    // One node: it is the mean, and it deviates from it by nothing.
    zmean = s;
    zstddev = 0.0;
  }
}

void NodeCounter::Finish(GridHeader& header) const {
  header.blankCount += blanks_;
  if (any_) {
    header.zmin = zmin_;
    header.zmax = zmax_;
  }
  header.zrange = header.zmax - header.zmin;
  stats_.Finish(header.zmean, header.zstddev);
}

}  // namespace crustdens
