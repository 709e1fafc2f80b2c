// Shared pieces of the binary readers: reading the file a block of rows at a time on every core,
// moving blocks of file rows into the grid's columns, the statistics of the nodes, and the text
// that names a file whose header cannot describe a grid.
#pragma once

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gridimport/GridImport.h"

namespace crustdens {

// Rows are read and stored a block at a time: large enough that each column receives a run of
// whole cache lines per block, small enough that the block stays in the processor's caches.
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
template <class T, class Convert>
void StoreRowsInColumns(const NodeColumns& data, const T* rows, std::uint32_t nx, std::uint32_t firstRow,
                        std::uint32_t rowCount, Convert convert) {
  constexpr std::uint32_t kTile = 16;
  float* columns[kTile];
  std::uint32_t c0 = 0;
  for (; c0 + kTile <= nx; c0 += kTile) {
    for (std::uint32_t t = 0; t < kTile; ++t) columns[t] = data[c0 + t] + firstRow;
    const T* source = rows + c0;
    for (std::uint32_t r = 0; r < rowCount; ++r, source += nx) {
      for (std::uint32_t t = 0; t < kTile; ++t) columns[t][r] = convert(source[t]);
    }
  }
  for (; c0 < nx; ++c0) {
    float* column = data[c0] + firstRow;
    for (std::uint32_t r = 0; r < rowCount; ++r)
      column[r] = convert(rows[c0 + static_cast<std::size_t>(r) * nx]);
  }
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

// Reads `vectors` vectors (rows, or columns) of `length` elements of type T from a file, a block
// of whole vectors at a time, the blocks spread over the cores: read(buffer, first, count) fills
// buffer with the vectors first .. first + count - 1 (false on a short read), then
// store(buffer, first, count, statistics) puts them in the grid and adds them to the block's own
// statistics. The blocks' statistics are merged in file order into statistics, so that the
// results do not depend on the number of threads. False when a read failed; nothing is reported
// here, so the caller says why, once. The buffers are allocated before any thread starts.
template <class T, class Read, class Store>
bool ReadBlocks(std::uint32_t length, std::uint32_t vectors, Read read, Store store,
                BlockStatistics& statistics) {
  const std::uint32_t perBlock = RowsPerBlock(length, sizeof(T), vectors);
  const std::int64_t blocks =
      vectors == 0 ? 0 : (static_cast<std::int64_t>(vectors) + perBlock - 1) / perBlock;
  const int threads =
      static_cast<int>(std::min<std::int64_t>(omp_get_max_threads(), std::max<std::int64_t>(blocks, 1)));
  std::vector<std::vector<T>> buffers(threads, std::vector<T>(static_cast<std::size_t>(perBlock) * length));
  std::vector<BlockStatistics> blockStatistics(static_cast<std::size_t>(blocks));
  std::atomic<bool> failed{false};
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (threads > 1)
  for (std::int64_t b = 0; b < blocks; ++b) {
    if (failed.load(std::memory_order_relaxed)) continue;
    const auto first = static_cast<std::uint32_t>(b * perBlock);
    const std::uint32_t count = std::min(perBlock, vectors - first);
    T* buffer = buffers[static_cast<std::size_t>(omp_get_thread_num())].data();
    if (!read(buffer, first, count)) {
      failed = true;
      continue;
    }
    store(static_cast<const T*>(buffer), first, count, blockStatistics[static_cast<std::size_t>(b)]);
  }
  if (failed) return false;
  for (const BlockStatistics& block : blockStatistics) statistics.Merge(block);
  return true;
}

// The message for a header that cannot describe a grid; the same wording as HeaderIsSound's.
inline std::string HeaderRejection(std::string_view path, std::string_view reason) {
  std::string text = "Grid header of ";
  text.append(path).append(" is not valid: ").append(reason);
  return text;
}

}  // namespace crustdens
