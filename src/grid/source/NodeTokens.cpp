// Token counting (sixteen bytes at a time where SSE2 is there) and the general number path.
#include "grid/source/NodeTokens.h"

#include <fast_float/fast_float.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace crustdens {

namespace {

// Succeeds only if the number fills the whole of [first, last): for "12abc" the parse stops at
// "a", so result.ptr differs from last. On failure value is left as it was.
template <class T>
bool ParseGeneral(const char* first, const char* last, T& value) {
  // fast_float takes a minus sign but no plus sign.
  if (first != last && *first == '+') {
    ++first;
    // Once the plus is skipped, "+-5" would otherwise parse as -5.
    if (first == last || *first == '-' || *first == '+') return false;
  }
  T parsed{};
  const auto result = fast_float::from_chars(first, last, parsed);
  if (result.ec != std::errc() || result.ptr != last) return false;
  value = parsed;
  return true;
}

template <class T>
bool ParseWholeToken(const char* first, const char* last, T& value) {
  // ReadToken needs at least one character and stops at the first separator, so without this check
  // "12 34" would pass as 12.
  if (first == last || std::find_if(first, last, IsNodeSeparator) != last) return false;
  const char* s = first;
  return ReadToken(s, last, value) != TokenKind::kBad;
}

}  // namespace

bool ParseGeneralToken(const char* first, const char* last, float& value) {
  return ParseGeneral(first, last, value);
}
bool ParseGeneralToken(const char* first, const char* last, double& value) {
  return ParseGeneral(first, last, value);
}

bool ParseNodeToken(const char* first, const char* last, float& value) {
  return ParseWholeToken(first, last, value);
}
bool ParseNodeToken(const char* first, const char* last, double& value) {
  return ParseWholeToken(first, last, value);
}

TextCounts CountTokens(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  TextCounts counts;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i four = _mm_set1_epi8(4);
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  __m128i previous = _mm_set1_epi8(-1);  // the text follows a separator
  while (i + 16 <= n) {
    // Byte counters for up to 255 steps of 16 bytes, then added to the totals.
    __m128i startCounts = zero;
    __m128i feedCounts = zero;
    // Each step adds at most one to a byte counter, so 255 steps cannot wrap it; one more could.
    // Both bounds lie a multiple of 16 from i, so no load runs past the text.
    const std::size_t stop = std::min(n & ~std::size_t{15}, i + 255 * 16);
    for (; i < stop; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      // Tab to carriage return are the bytes 9 to 13: after subtracting 9, those at most 4.
      const __m128i shifted = _mm_sub_epi8(bytes, tab);
      // Bytes below 9 wrap round when 9 is subtracted (8 becomes 255), so the unsigned minimum
      // rules them out too.
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, four), shifted);
      const __m128i separator = _mm_or_si128(control, _mm_cmpeq_epi8(bytes, space));
      // Marks the bytes that follow a separator: the mask moves up one byte, and byte 0 takes the
      // last byte of the previous step.
      const __m128i before = _mm_or_si128(_mm_slli_si128(separator, 1), _mm_srli_si128(previous, 15));
      // A matching byte is 0xFF, that is -1, so subtracting the mask counts up by one.
      startCounts = _mm_sub_epi8(startCounts, _mm_andnot_si128(separator, before));
      feedCounts = _mm_sub_epi8(feedCounts, _mm_cmpeq_epi8(bytes, lineFeed));
      previous = separator;
    }
    // Sums each half's eight counters, at most 8 * 255 = 2040, so the low 32 bits hold each sum.
    const __m128i starts = _mm_sad_epu8(startCounts, zero);
    const __m128i feeds = _mm_sad_epu8(feedCounts, zero);
    counts.tokens += static_cast<std::uint64_t>(_mm_cvtsi128_si32(starts)) +
                     static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(starts, 8)));
    counts.lineFeeds += static_cast<std::uint64_t>(_mm_cvtsi128_si32(feeds)) +
                        static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(feeds, 8)));
  }
#endif
  // Looks back at the last byte counted above, so that a token running across that boundary is not
  // counted twice.
  bool previousIsSeparator = i == 0 || IsNodeSeparator(static_cast<char>(p[i - 1]));
  for (; i < n; ++i) {
    const bool separator = IsNodeSeparator(static_cast<char>(p[i]));
    counts.tokens += (!separator && previousIsSeparator) ? 1u : 0u;
    previousIsSeparator = separator;
    counts.lineFeeds += p[i] == '\n' ? 1u : 0u;
  }
  return counts;
}

}  // namespace crustdens
