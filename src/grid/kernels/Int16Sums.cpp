// Sums of 16-bit integers; see the header for the two loops.
#include "grid/kernels/Int16Sums.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace crustdens {

Int16Sums SumInt16Plain(const std::int16_t* elements, std::size_t count, std::int16_t blankLow,
                        std::int16_t blankHigh) {
  Int16Sums s;
  for (std::size_t k = 0; k < count; ++k) {
    const std::int32_t v = elements[k];
    if (v >= blankLow && v <= blankHigh) {
      ++s.blanks;
      continue;
    }
    s.sum += v;
    s.squares += static_cast<std::uint64_t>(static_cast<std::int64_t>(v) * v);
    s.lo = std::min(s.lo, v);
    s.hi = std::max(s.hi, v);
  }
  return s;
}

#if defined(__SSE2__)

namespace {

// The sum of the four 32-bit lanes of v, as signed numbers.
std::int64_t LaneSum(__m128i v) {
  alignas(16) std::int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
  return static_cast<std::int64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
}

}  // namespace

Int16Sums SumInt16(const std::int16_t* elements, std::size_t count, std::int16_t blankLow,
                   std::int16_t blankHigh) {
  // Per step, a lane of the pair sums grows by at most 2^16 and a lane of the blank counts by 1:
  // 2^14 steps keep both far from their 32- and 16-bit limits. The pair squares are at most
  // 2 x 2^30 = 2^31, which fits 32 bits as an unsigned number, and are widened every step.
  constexpr std::size_t kStepsPerRound = std::size_t{1} << 14;
  const bool anyBlank = blankLow <= blankHigh;
  // v is blank when v - blankLow, as an unsigned 16-bit number, is at most blankHigh - blankLow.
  const __m128i low = _mm_set1_epi16(blankLow);
  const __m128i width = _mm_set1_epi16(static_cast<std::int16_t>(anyBlank ? blankHigh - blankLow : 0));
  const __m128i ones = _mm_set1_epi16(1), zero = _mm_setzero_si128();
  const __m128i highest = _mm_set1_epi16(INT16_MAX), lowest = _mm_set1_epi16(INT16_MIN);
  __m128i squares = zero, lo = highest, hi = lowest;
  Int16Sums s;
  std::size_t k = 0;
  while (count - k >= 8) {
    const std::size_t steps = std::min(kStepsPerRound, (count - k) / 8);
    __m128i sums = zero, blanks = zero;
    for (std::size_t step = 0; step < steps; ++step, k += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(elements + k));
      const __m128i blank =
          anyBlank ? _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, low), width), zero) : zero;
      const __m128i kept = _mm_andnot_si128(blank, v);
      const __m128i pairSquares = _mm_madd_epi16(kept, kept);
      squares = _mm_add_epi64(squares, _mm_unpacklo_epi32(pairSquares, zero));
      squares = _mm_add_epi64(squares, _mm_unpackhi_epi32(pairSquares, zero));
      sums = _mm_add_epi32(sums, _mm_madd_epi16(kept, ones));
      blanks = _mm_sub_epi16(blanks, blank);
      // A blank element takes part in neither extreme.
      lo = _mm_min_epi16(lo, _mm_or_si128(_mm_and_si128(blank, highest), kept));
      hi = _mm_max_epi16(hi, _mm_or_si128(_mm_and_si128(blank, lowest), kept));
    }
    s.sum += LaneSum(sums);
    s.blanks += static_cast<std::uint64_t>(LaneSum(_mm_madd_epi16(blanks, ones)));
  }
  alignas(16) std::uint64_t squareLanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(squareLanes), squares);
  s.squares = squareLanes[0] + squareLanes[1];
  if (s.blanks < k) {
    alignas(16) std::int16_t loLanes[8], hiLanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(loLanes), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(hiLanes), hi);
    s.lo = *std::min_element(loLanes, loLanes + 8);
    s.hi = *std::max_element(hiLanes, hiLanes + 8);
  }
  const Int16Sums tail = SumInt16Plain(elements + k, count - k, blankLow, blankHigh);
  s.blanks += tail.blanks;
  s.sum += tail.sum;
  s.squares += tail.squares;
  s.lo = std::min(s.lo, tail.lo);
  s.hi = std::max(s.hi, tail.hi);
  return s;
}

#else

Int16Sums SumInt16(const std::int16_t* elements, std::size_t count, std::int16_t blankLow,
                   std::int16_t blankHigh) {
  return SumInt16Plain(elements, count, blankLow, blankHigh);
}

#endif

}  // namespace crustdens
