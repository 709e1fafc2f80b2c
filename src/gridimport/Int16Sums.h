// The sums of a block of 16-bit integers (sum, sum of squares, extremes, and how many equal one
// value), the inner loop of reading int16 relief grids. The plain loop widens every element to 64
// bits; the vector loop takes eight elements per step with pair-wise multiply-adds into 32-bit
// lanes, widening once per step for the squares and once per 2^14 steps for the sums. Both give
// the same integers; the plain one is kept as the fallback and as the tests' oracle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crustdens {

struct Int16Sums {
  std::int64_t sum = 0;
  std::uint64_t squares = 0;
  std::uint64_t equal = 0;  // elements equal to the value asked about
  std::int32_t lo = INT32_MAX, hi = INT32_MIN;
};

// The sums of count elements (count < 2^31, so that the sums fit 64 bits), and how many equal
// `value`.
Int16Sums SumInt16(const std::int16_t* elements, std::size_t count, std::int16_t value);
// The same with plain loops.
Int16Sums SumInt16Plain(const std::int16_t* elements, std::size_t count, std::int16_t value);

}  // namespace crustdens
