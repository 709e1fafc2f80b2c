// The sums of the kept elements of a block of 16-bit integers (those outside a blank range): count
// of the blank ones, sum, sum of squares and extremes of the others; the inner loop of reading
// int16 relief grids. The plain loop widens every element to 64 bits; the vector loop takes eight
// elements per step, blank ones masked to zero, with pair-wise multiply-adds into 32-bit lanes,
// widening once per step for the squares and once per 2^14 steps for the sums. Both give the same
// integers; the plain one is kept as the fallback and as the tests' oracle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crustdens {

struct Int16Sums {
  std::uint64_t blanks = 0;
  std::int64_t sum = 0;
  std::uint64_t squares = 0;
  // INT32_MAX and INT32_MIN when no element was kept.
  std::int32_t lo = INT32_MAX, hi = INT32_MIN;
};

// The sums of count elements (count < 2^31, so that the sums fit 64 bits), with the elements in
// [blankLow, blankHigh] blank; no element is blank when blankLow > blankHigh.
Int16Sums SumInt16(const std::int16_t* elements, std::size_t count, std::int16_t blankLow,
                   std::int16_t blankHigh);
// The same with a plain loop.
Int16Sums SumInt16Plain(const std::int16_t* elements, std::size_t count, std::int16_t blankLow,
                        std::int16_t blankHigh);

}  // namespace crustdens
