// Shared pieces of the readers and of those who hold rows: the size of a block of rows, moving
// blocks of file rows into columns of nodes, and the statistics of the nodes of a block.
#pragma once

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gridimport/GridRows.h"
#include "gridimport/NodeColumns.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace crustdens {

// Rows are read a block of about 4 MiB of the file's values at a time (24 rows of a 1 arc-minute
// grid of doubles or of a 15 arc-second grid of 16-bit integers). A streamed run works on one
// block while the next is read, so it holds two blocks of nodes and the reader's own buffers:
// with 8 MiB blocks that was a quarter of the peak of a 15 arc-second run, with no gain in speed
// once the blocks were no longer moved into columns (bench/README.md).
inline std::uint32_t RowsPerBlock(std::uint32_t rowLength, std::size_t elementSize, std::uint32_t rowsLeft) {
  constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
  const std::size_t rowBytes = std::max<std::size_t>(1, static_cast<std::size_t>(rowLength) * elementSize);
  const std::size_t rows = std::max<std::size_t>(1, kBlockBytes / rowBytes);
  return static_cast<std::uint32_t>(std::min<std::size_t>(rows, rowsLeft));
}

// Stores rowCount file rows of nx values (row-major, as the file holds them) into
// data[c][firstRow + r], converting each value. The file is row-major and the grid column-major,
// so the block is transposed in tiles of a few columns: each row gives the tile a short contiguous
// run, and the tile's columns receive contiguous runs that stay in the first-level cache.
// With downward set, file row r goes to data[c][firstRow - r] instead (a file whose first row is
// the northern one).
template <class T, class Convert>
void StoreRowsInColumns(const NodeColumns& data, const T* rows, std::uint32_t nx, std::int64_t firstRow,
                        std::uint32_t rowCount, Convert convert, bool downward = false) {
  constexpr std::uint32_t kTile = 16;
  const std::ptrdiff_t step = downward ? -1 : 1;
  float* columns[kTile];
  std::uint32_t c0 = 0;
  for (; c0 + kTile <= nx; c0 += kTile) {
    for (std::uint32_t t = 0; t < kTile; ++t) columns[t] = data[c0 + t] + firstRow;
    const T* source = rows + c0;
    for (std::uint32_t r = 0; r < rowCount; ++r, source += nx) {
      const std::ptrdiff_t at = step * static_cast<std::ptrdiff_t>(r);
      for (std::uint32_t t = 0; t < kTile; ++t) columns[t][at] = convert(source[t]);
    }
  }
  for (; c0 < nx; ++c0) {
    float* column = data[c0] + firstRow;
    for (std::uint32_t r = 0; r < rowCount; ++r)
      column[step * static_cast<std::ptrdiff_t>(r)] = convert(rows[c0 + static_cast<std::size_t>(r) * nx]);
  }
}

// A double of a grid whose blank is the one value blank (Surfer 7 grids) that gives no node: the
// blank itself, or a value no float holds (NaN, infinite, or so large that it rounds to infinity),
// which every reader stores as the blank node and counts as blank.
inline bool DoubleIsBlank(double v, double blank) { return v == blank || !(std::fabs(v) < kFloatOverflow); }

#if defined(__SSE2__)
// DoubleIsBlank for two doubles: all bits set in the lanes that are blank.
inline __m128d DoublesAreBlank(__m128d v, __m128d blanks) {
  const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
  return _mm_or_pd(_mm_cmpeq_pd(v, blanks), _mm_cmpnlt_pd(magnitude, _mm_set1_pd(kFloatOverflow)));
}
#endif

// The nodes of count doubles whose blank is the one value blank (Surfer 7 grids): the blank node
// for a blank (DoubleIsBlank), the double rounded to float otherwise; two at a time where the
// processor allows.
inline void DoublesToNodes(const double* raw, std::size_t count, double blank, float* nodes) {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128d blanks = _mm_set1_pd(blank);
  const __m128 blankNode = _mm_set1_ps(kBlankNode);
  for (; k + 2 <= count; k += 2) {
    const __m128d v = _mm_loadu_pd(raw + k);
    const __m128 isBlank = _mm_castpd_ps(DoublesAreBlank(v, blanks));
    // The two lanes of each double's mask, narrowed to one lane per node.
    const __m128 mask = _mm_shuffle_ps(isBlank, isBlank, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 node = _mm_or_ps(_mm_and_ps(mask, blankNode), _mm_andnot_ps(mask, _mm_cvtpd_ps(v)));
    _mm_storel_pi(reinterpret_cast<__m64*>(nodes + k), node);
  }
#endif
  for (; k < count; ++k) nodes[k] = DoubleIsBlank(raw[k], blank) ? kBlankNode : static_cast<float>(raw[k]);
}

// Nodes that are not finite (NaN, infinities) become the blank node, as every reader stores them:
// an infinite node would make the volume of every square around it infinite.
inline void BlankNonFiniteNodes(float* nodes, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) nodes[k] = std::fabs(nodes[k]) <= FLT_MAX ? nodes[k] : kBlankNode;
}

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
