// Exact statistics of grids of small integers (8- and 16-bit elements stored without scale or
// offset, as int16 relief grids are): count, sum and sum of squares are kept in integers, which
// never round, so the mean and the standard deviation are rounded once, at the end, whatever the
// number of nodes. Sums in doubles lose digits as the node count grows, because n * (sum of
// squares) and sum^2 cancel: one running sum over a 3.7-billion-node relief grid gave a standard
// deviation wrong in its eighth digit; the integer sums give the exact one.
//
// Bounds: the sums of a block of 2^31 elements fit 64 bits (see Add); the totals are 128-bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "gridimport/GridRows.h"

namespace crustdens {

class SmallIntegerSums {
 public:
  // Converts count elements into nodes (an element equal to blank, when hasBlank, becomes
  // kBlankNode) and adds the others to the sums.
  template <class T>
  void Add(const T* elements, std::size_t count, bool hasBlank, T blank, float* nodes) {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 2, "16-bit elements at most");
    // Per block: |sum| < count * 2^16 and sum of squares < count * 2^32, so 64 bits hold a block
    // of up to 2^31 elements; larger counts are taken in parts.
    constexpr std::size_t kMostPerBlock = std::size_t{1} << 31;
    for (std::size_t from = 0; from < count; from += kMostPerBlock) {
      const std::size_t part = std::min(count - from, kMostPerBlock);
      AddBlock(elements + from, part, hasBlank, blank, nodes + from);
    }
  }

  // Writes blankCount, zmin, zmax, zrange, zmean and zstddev; a grid without a non-blank node
  // keeps zmean and zstddev and has zmin = zmax = 0.
  void Finish(GridHeader& header) const {
    header.blankCount = static_cast<std::uint32_t>(total_ - kept_);
    if (kept_ == 0) {
      header.zmin = header.zmax = header.zrange = 0.0;
      return;
    }
    header.zmin = lo_;
    header.zmax = hi_;
    header.zrange = header.zmax - header.zmin;
    if (kept_ < 2) return;
    const long double n = static_cast<long double>(kept_);
    header.zmean = static_cast<double>(static_cast<long double>(sum_) / n);
    // n * q - s^2 = n^2 times the (population) variance: exact, and never negative.
    const unsigned __int128 spread = static_cast<unsigned __int128>(kept_) * squares_ -
                                     static_cast<unsigned __int128>(sum_ < 0 ? -sum_ : sum_) *
                                         static_cast<unsigned __int128>(sum_ < 0 ? -sum_ : sum_);
    const long double variance = static_cast<long double>(spread) / ((n - 1.0L) * n);
    header.zstddev = static_cast<double>(std::sqrt(variance));
  }

 private:
  template <class T>
  void AddBlock(const T* elements, std::size_t count, bool hasBlank, T blank, float* nodes) {
    // Plain loops that the compiler turns into vector code. The squares of 16-bit magnitudes
    // fit 32 bits (65535^2 < 2^32).
    for (std::size_t k = 0; k < count; ++k) nodes[k] = static_cast<float>(elements[k]);
    std::int64_t sum = 0;
    std::uint64_t squares = 0;
    std::int32_t lo = std::numeric_limits<std::int32_t>::max(), hi = std::numeric_limits<std::int32_t>::min();
    for (std::size_t k = 0; k < count; ++k) {
      const std::int32_t v = elements[k];
      const std::uint32_t magnitude = static_cast<std::uint32_t>(v < 0 ? -v : v);
      sum += v;
      squares += magnitude * magnitude;
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    std::uint64_t blanks = 0;
    if (hasBlank) {
      // The blank elements were counted above: take them out again (they are rare, and this keeps
      // the loops above free of conditions).
      for (std::size_t k = 0; k < count; ++k) blanks += elements[k] == blank ? 1u : 0u;
      if (blanks > 0) {
        for (std::size_t k = 0; k < count; ++k) {
          if (elements[k] == blank) nodes[k] = kBlankNode;
        }
      }
      const std::int64_t b = blank;
      sum -= static_cast<std::int64_t>(blanks) * b;
      squares -= blanks * static_cast<std::uint64_t>(b * b);
      if (blanks > 0) ExtremesWithout(elements, count, blank, lo, hi);
    }
    const std::uint64_t kept = count - blanks;
    total_ += count;
    kept_ += kept;
    sum_ += sum;
    squares_ += squares;
    lo_ = std::min(lo_, lo);
    hi_ = std::max(hi_, hi);
  }

  // The extremes of the elements other than blank (the loop above saw the blank ones too).
  template <class T>
  static void ExtremesWithout(const T* elements, std::size_t count, T blank, std::int32_t& lo,
                              std::int32_t& hi) {
    lo = std::numeric_limits<std::int32_t>::max();
    hi = std::numeric_limits<std::int32_t>::min();
    for (std::size_t k = 0; k < count; ++k) {
      if (elements[k] == blank) continue;
      lo = std::min<std::int32_t>(lo, elements[k]);
      hi = std::max<std::int32_t>(hi, elements[k]);
    }
  }

  std::uint64_t total_ = 0, kept_ = 0;
  __int128 sum_ = 0;
  unsigned __int128 squares_ = 0;
  std::int32_t lo_ = std::numeric_limits<std::int32_t>::max();
  std::int32_t hi_ = std::numeric_limits<std::int32_t>::min();
};

}  // namespace crustdens
