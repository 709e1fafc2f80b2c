// The statistics of the nodes of a block of rows, kept in interleaved lanes.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "grid/GridStatistics.h"
#include "grid/kernels/DoubleNodes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace crustdens {

// Count, sum, sum of squares, smallest and largest of the non-blank values of the blocks, kept in
// four interleaved lanes so that the additions need not wait on each other (and may share vector
// registers). Merged into the grid's statistics once the last block is in; only the order of the
// additions differs from a single running sum.
class BlockStatistics {
 public:
  // Adds the values of one block: isBlank(raw) decides, value(raw) is the node's value.
  template <class T, class Value, class IsBlank>
  void Add(const T* raw, std::size_t count, Value value, IsBlank isBlank) {
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
      for (int lane = 0; lane < kLanes; ++lane) AddOne(lane, value(raw[i + lane]), isBlank(raw[i + lane]));
    }
    for (; i < count; ++i) AddOne(0, value(raw[i]), isBlank(raw[i]));
    total_ += count;
  }

  // Add for doubles whose blank is the one value blank, by DoubleIsBlank (Surfer 7 grids): the same lanes,
  // the same additions in the same order, so the same sums to the last bit, two lanes per vector step.
  void AddDoubles(const double* raw, std::size_t count, double blank) {
#if defined(__SSE2__)
    const __m128d blanks = _mm_set1_pd(blank), one = _mm_set1_pd(1.0);
    __m128d n[2], s[2], q[2], lo[2], hi[2];
    for (int h = 0; h < 2; ++h) {
      n[h] = _mm_loadu_pd(n_ + 2 * h);
      s[h] = _mm_loadu_pd(s_ + 2 * h);
      q[h] = _mm_loadu_pd(q_ + 2 * h);
      lo[h] = _mm_loadu_pd(lo_ + 2 * h);
      hi[h] = _mm_loadu_pd(hi_ + 2 * h);
    }
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
      for (int h = 0; h < 2; ++h) {
        const __m128d v = _mm_loadu_pd(raw + i + 2 * h);
        const __m128d isBlank = DoublesAreBlank(v, blanks);
        const __m128d w = _mm_andnot_pd(isBlank, v);
        n[h] = _mm_add_pd(n[h], _mm_andnot_pd(isBlank, one));
        s[h] = _mm_add_pd(s[h], w);
        q[h] = _mm_add_pd(q[h], _mm_mul_pd(w, w));
        // As AddOne: a lane takes v only when v is not blank and compares below (above) it.
        const __m128d below = _mm_andnot_pd(isBlank, _mm_cmplt_pd(v, lo[h]));
        const __m128d above = _mm_andnot_pd(isBlank, _mm_cmpgt_pd(v, hi[h]));
        lo[h] = _mm_or_pd(_mm_and_pd(below, v), _mm_andnot_pd(below, lo[h]));
        hi[h] = _mm_or_pd(_mm_and_pd(above, v), _mm_andnot_pd(above, hi[h]));
      }
    }
    for (int h = 0; h < 2; ++h) {
      _mm_storeu_pd(n_ + 2 * h, n[h]);
      _mm_storeu_pd(s_ + 2 * h, s[h]);
      _mm_storeu_pd(q_ + 2 * h, q[h]);
      _mm_storeu_pd(lo_ + 2 * h, lo[h]);
      _mm_storeu_pd(hi_ + 2 * h, hi[h]);
    }
    for (; i < count; ++i) AddOne(0, raw[i], DoubleIsBlank(raw[i], blank));
    total_ += count;
#else
    Add(
        raw, count, [](double v) { return v; }, [blank](double v) { return DoubleIsBlank(v, blank); });
#endif
  }

  // Adds the sums of a later block.
  void Merge(const BlockStatistics& later) {
    for (int lane = 0; lane < kLanes; ++lane) {
      n_[lane] += later.n_[lane];
      s_[lane] += later.s_[lane];
      q_[lane] += later.q_[lane];
      lo_[lane] = later.lo_[lane] < lo_[lane] ? later.lo_[lane] : lo_[lane];
      hi_[lane] = later.hi_[lane] > hi_[lane] ? later.hi_[lane] : hi_[lane];
    }
    total_ += later.total_;
  }

  // Blank nodes counted so far.
  std::uint64_t Blanks() const {
    double kept = 0;
    for (double n : n_) kept += n;
    return total_ - static_cast<std::uint64_t>(kept);
  }
  // Moves the sums into stats and widens [zmin, zmax] by the values seen.
  void MergeInto(NodeStatistics& stats, double& zmin, double& zmax) const {
    for (int lane = 0; lane < kLanes; ++lane) {
      stats.n += n_[lane];
      stats.s += s_[lane];
      stats.q += q_[lane];
      if (lo_[lane] < zmin) zmin = lo_[lane];
      if (hi_[lane] > zmax) zmax = hi_[lane];
    }
  }

 private:
  static constexpr int kLanes = 4;

  void AddOne(int lane, double v, bool blank) {
    const double w = blank ? 0.0 : v;
    n_[lane] += blank ? 0.0 : 1.0;
    s_[lane] += w;
    q_[lane] += w * w;
    // A NaN node compares false and so never becomes the smallest or largest.
    lo_[lane] = !blank && v < lo_[lane] ? v : lo_[lane];
    hi_[lane] = !blank && v > hi_[lane] ? v : hi_[lane];
  }

  double n_[kLanes] = {}, s_[kLanes] = {}, q_[kLanes] = {};
  double lo_[kLanes] = {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL};
  double hi_[kLanes] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  std::uint64_t total_ = 0;
};

}  // namespace crustdens
