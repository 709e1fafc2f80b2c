// The vector loop of the 16-bit sums against the plain loop: the same integers for blocks of any
// length (tails of 0 to 7 elements, rounds of 2^14 steps crossed), elements at both extremes of
// the type (the largest squares and pair sums), and blank ranges of every kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "grid/kernels/Int16Sums.h"

namespace crustdens {
namespace {

void ExpectSame(const std::vector<std::int16_t>& v, std::int16_t low, std::int16_t high) {
  const Int16Sums fast = SumInt16(v.data(), v.size(), low, high);
  const Int16Sums plain = SumInt16Plain(v.data(), v.size(), low, high);
  EXPECT_EQ(fast.blanks, plain.blanks);
  EXPECT_EQ(fast.sum, plain.sum);
  EXPECT_EQ(fast.squares, plain.squares);
  EXPECT_EQ(fast.lo, plain.lo);
  EXPECT_EQ(fast.hi, plain.hi);
}

TEST(Int16Sums, VectorLoopGivesThePlainLoopsIntegers) {
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> any(INT16_MIN, INT16_MAX);
  for (std::size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 1000, 131072 * 2 + 5}) {
    SCOPED_TRACE(n);
    std::vector<std::int16_t> v(n);
    for (auto& e : v) e = static_cast<std::int16_t>(any(random));
    // Every eleventh element -32767, and the type's extremes here and there.
    for (std::size_t k = 0; k < n; k += 11) v[k] = -32767;
    for (std::size_t k = 5; k < n; k += 97) v[k] = INT16_MIN;
    for (std::size_t k = 6; k < n; k += 101) v[k] = INT16_MAX;
    // Blank ranges: none, one value, the two lowest (Geosoft's), one at the top, a wide one.
    ExpectSame(v, 1, 0);
    ExpectSame(v, -32767, -32767);
    ExpectSame(v, INT16_MIN, -32767);
    ExpectSame(v, INT16_MAX, INT16_MAX);
    ExpectSame(v, -1000, 20000);
  }
}

TEST(Int16Sums, ExtremeBlocksStayExact) {
  // 2^20 elements of -32768: pair squares of exactly 2^31 and the largest negative sums; then the
  // largest positive value throughout.
  constexpr std::size_t n = std::size_t{1} << 20;
  for (std::int16_t e : {std::int16_t{INT16_MIN}, std::int16_t{INT16_MAX}}) {
    SCOPED_TRACE(e);
    const std::vector<std::int16_t> v(n, e);
    const Int16Sums fast = SumInt16(v.data(), v.size(), 1, 0);
    EXPECT_EQ(fast.sum, static_cast<std::int64_t>(n) * e);
    EXPECT_EQ(fast.squares, static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(e * e));
    EXPECT_EQ(fast.blanks, 0u);
    EXPECT_EQ(fast.lo, e);
    EXPECT_EQ(fast.hi, e);
    // Every element blank: no extremes.
    const Int16Sums none = SumInt16(v.data(), v.size(), e, e);
    EXPECT_EQ(none.blanks, n);
    EXPECT_EQ(none.sum, 0);
    EXPECT_EQ(none.lo, INT32_MAX);
    EXPECT_EQ(none.hi, INT32_MIN);
  }
}

}  // namespace
}  // namespace crustdens
