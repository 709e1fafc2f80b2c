// Exact statistics of grids of small integers (8- and 16-bit elements: int16 relief grids, Geosoft
// grids): count, sum and sum of squares are kept in integers, which never round, so the mean and
// the standard deviation are rounded once, at the end, whatever the number of nodes. Sums in
// doubles lose digits as the node count grows, because n * (sum of squares) and sum^2 cancel: one
// running sum over a 3.7-billion-node relief grid gave a standard deviation wrong in its eighth
// digit; the integer sums give the exact one.
//
// Bounds: the sums of a block of 2^31 elements fit 64 bits (see Add); the totals are 128-bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "grid/GridHeader.h"
#include "grid/kernels/Int16Sums.h"

namespace crustdens {

class SmallIntegerSums {
 public:
  // Adds count elements; those within [blankLow, blankHigh] are blank (none when blankLow >
  // blankHigh). Returns how many were blank.
  template <class T>
  std::uint64_t Add(const T* elements, std::size_t count, std::int32_t blankLow, std::int32_t blankHigh) {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 2, "16-bit elements at most");
    // Per block: |sum| < count * 2^16 and sum of squares < count * 2^32, so 64 bits hold a block
    // of up to 2^31 elements; larger counts are taken in parts.
    constexpr std::size_t kMostPerBlock = std::size_t{1} << 31;
    std::uint64_t blanks = 0;
    for (std::size_t from = 0; from < count; from += kMostPerBlock) {
      blanks += AddBlock(elements + from, std::min(count - from, kMostPerBlock), blankLow, blankHigh);
    }
    return blanks;
  }

  std::uint64_t Kept() const { return kept_; }

  // Writes blankCount, and for the nodes element / divisor + base: zmin, zmax and zrange (only
  // when a node is not blank) and zmean and zstddev (when a node is not blank; one node gives a
  // deviation of 0).
  void Finish(GridHeader& header, double divisor = 1.0, double base = 0.0) const {
    header.blankCount = total_ - kept_;
    if (kept_ == 0) return;
    // The extremes exactly as the nodes compute them.
    const double a = lo_ / divisor + base, b = hi_ / divisor + base;
    header.zmin = std::min(a, b);
    header.zmax = std::max(a, b);
    header.zrange = header.zmax - header.zmin;
    if (kept_ == 1) {
      header.zmean = a;
      header.zstddev = 0.0;
      return;
    }
    const long double n = static_cast<long double>(kept_);
    header.zmean = static_cast<double>(static_cast<long double>(sum_) / n / divisor + base);
    // n * q - s^2 = n^2 times the (population) variance: exact, and never negative.
    const unsigned __int128 magnitude = static_cast<unsigned __int128>(sum_ < 0 ? -sum_ : sum_);
    const unsigned __int128 spread = static_cast<unsigned __int128>(kept_) * squares_ - magnitude * magnitude;
    const long double variance = static_cast<long double>(spread) / ((n - 1.0L) * n);
    header.zstddev = static_cast<double>(std::sqrt(variance) / std::fabs(static_cast<long double>(divisor)));
  }

 private:
  template <class T>
  std::uint64_t AddBlock(const T* elements, std::size_t count, std::int32_t blankLow,
                         std::int32_t blankHigh) {
    BlockSums block;
    if constexpr (std::is_same_v<T, std::int16_t>) {
      block = Int16Block(elements, count, blankLow, blankHigh);
    } else {
      block = PlainBlock(elements, count, blankLow, blankHigh);
    }
    total_ += count;
    kept_ += count - block.blanks;
    sum_ += block.sum;
    squares_ += block.squares;
    lo_ = std::min(lo_, block.lo);
    hi_ = std::max(hi_, block.hi);
    return block.blanks;
  }

  // The sums of a block's nodes that are not blank.
  struct BlockSums {
    std::int64_t sum = 0;
    std::uint64_t squares = 0;
    std::int32_t lo = std::numeric_limits<std::int32_t>::max(), hi = std::numeric_limits<std::int32_t>::min();
    std::uint64_t blanks = 0;
  };

  // 16-bit elements: the vector loop of SumInt16, with the blank range cut to the type's.
  static BlockSums Int16Block(const std::int16_t* elements, std::size_t count, std::int32_t blankLow,
                              std::int32_t blankHigh) {
    constexpr std::int32_t kLowest = std::numeric_limits<std::int16_t>::min();
    constexpr std::int32_t kHighest = std::numeric_limits<std::int16_t>::max();
    blankLow = std::max(blankLow, kLowest);
    blankHigh = std::min(blankHigh, kHighest);
    // No blank: the empty range [1, 0].
    if (blankLow > blankHigh) blankLow = 1, blankHigh = 0;
    const Int16Sums s =
        SumInt16(elements, count, static_cast<std::int16_t>(blankLow), static_cast<std::int16_t>(blankHigh));
    return {s.sum, s.squares, s.lo, s.hi, s.blanks};
  }

  template <class T>
  static BlockSums PlainBlock(const T* elements, std::size_t count, std::int32_t blankLow,
                              std::int32_t blankHigh) {
    // Plain loops that the compiler turns into vector code: every element first, then the blank
    // ones taken out again. The squares of 16-bit magnitudes fit 32 bits (65535^2 < 2^32).
    BlockSums block;
    for (std::size_t k = 0; k < count; ++k) {
      const std::int32_t v = elements[k];
      const std::uint32_t magnitude = static_cast<std::uint32_t>(v < 0 ? -v : v);
      block.sum += v;
      block.squares += magnitude * magnitude;
      block.lo = v < block.lo ? v : block.lo;
      block.hi = v > block.hi ? v : block.hi;
    }
    if (blankLow <= blankHigh) {
      std::int64_t blankSum = 0, blankCount = 0;
      std::uint64_t blankSquares = 0;
      const std::uint32_t width = static_cast<std::uint32_t>(blankHigh - blankLow);
      for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t v = elements[k];
        // v in [blankLow, blankHigh], as one unsigned comparison.
        const std::int32_t blank = static_cast<std::uint32_t>(v - blankLow) <= width ? 1 : 0;
        const std::int32_t w = blank * v;
        const std::uint32_t magnitude = static_cast<std::uint32_t>(w < 0 ? -w : w);
        blankCount += blank;
        blankSum += w;
        blankSquares += magnitude * magnitude;
      }
      block.blanks = static_cast<std::uint64_t>(blankCount);
      block.sum -= blankSum;
      block.squares -= blankSquares;
      if (block.blanks > 0) ExtremesWithout(elements, count, blankLow, blankHigh, block.lo, block.hi);
    }
    return block;
  }

  // The extremes of the elements that are not blank (the first loop saw the blank ones too).
  template <class T>
  static void ExtremesWithout(const T* elements, std::size_t count, std::int32_t blankLow,
                              std::int32_t blankHigh, std::int32_t& lo, std::int32_t& hi) {
    lo = std::numeric_limits<std::int32_t>::max();
    hi = std::numeric_limits<std::int32_t>::min();
    for (std::size_t k = 0; k < count; ++k) {
      const std::int32_t v = elements[k];
      if (v >= blankLow && v <= blankHigh) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }

  std::uint64_t total_ = 0, kept_ = 0;
  __int128 sum_ = 0;
  unsigned __int128 squares_ = 0;
  std::int32_t lo_ = std::numeric_limits<std::int32_t>::max();
  std::int32_t hi_ = std::numeric_limits<std::int32_t>::min();
};

}  // namespace crustdens
