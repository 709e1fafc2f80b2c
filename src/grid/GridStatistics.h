// The statistics of a grid's nodes gathered while they are read: the plain running sums, and the
// counter of nodes that arrive one at a time as values of any kind.
#pragma once

#include <cmath>
#include <cstdint>

#include "grid/BlankValues.h"
#include "grid/GridHeader.h"

namespace crustdens {

// Count, sum and sum of squares of the non-blank nodes, gathered while a reader reads them.
struct NodeStatistics {
  double n = 0.0;
  double s = 0.0;
  double q = 0.0;

  void Add(double v) {
    n += 1.0;
    s += v;
    q += v * v;
  }
  // Sets mean and sample standard deviation (divided by n - 1) when a node was counted: one node
  // is its own mean with a deviation of 0. With none, the previous values stay.
  void Finish(double& zmean, double& zstddev) const;
};

// The nodes of a grid that arrive as values of any kind (GDAL's bands, arrays in memory), one at
// a time: a node no 32-bit float holds below the blank (NaN, infinite, at or above the blank)
// becomes the blank node and is counted as blank; any other is counted into the statistics and
// widens [zmin, zmax], which the first such node sets.
class NodeCounter {
 public:
  float Take(float node) {
    if (!std::isfinite(node) || node >= kBlankNode) {
      ++blanks_;
      return kBlankNode;
    }
    stats_.Add(node);
    if (!any_ || node < zmin_) zmin_ = node;
    if (!any_ || node > zmax_) zmax_ = node;
    any_ = true;
    return node;
  }
  // Adds the blanks to blankCount and sets the statistics; zmin and zmax stay as they were when
  // every node was blank.
  void Finish(GridHeader& header) const;

 private:
  NodeStatistics stats_;
  std::uint64_t blanks_ = 0;
  bool any_ = false;
  double zmin_ = 0.0, zmax_ = 0.0;
};

}  // namespace crustdens
