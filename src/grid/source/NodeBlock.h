// The conversion of one block of node text, for the node text readers: judging each value
// (blank, usable, or no node), the fast loops for plain decimal tokens, and the partial
// statistics of the block. Internal to NodeText.cpp.
#pragma once

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "grid/source/NodeScatter.h"
#include "grid/source/NodeText.h"
#include "grid/source/NodeTokens.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace crustdens::nodetext {

// The longest token text a message quotes.
constexpr std::size_t kQuotedTokenBytes = 40;

// What the converted nodes of one block add up to, in the form the loop keeps it.
struct Sums {
  double s = 0.0;
  double q = 0.0;
  double zmin = 1e38;
  double zmax = -1e38;
  std::uint64_t blanks = 0;
};

// Judges one value: true with the node to store, false when the value is no usable node.
// TakePlain is for plain decimal numbers of at most 15 digits, which are finite and fit a float.
struct SurferJudge {
  using Value = float;
  double blankValue;

  bool TakePlain(float v, float& node, Sums& sums) const {
    sums.s += v;
    sums.q += static_cast<double>(v) * v;
    node = v;
    return true;
  }
  bool Take(float v, float& node, Sums& sums) const {
    if (std::isnan(v)) {
      ++sums.blanks;
      node = kBlankNode;
      return true;
    }
    if (static_cast<double>(v) >= blankValue) {
      ++sums.blanks;
      node = std::isinf(v) ? kBlankNode : v;
      return true;
    }
    if (std::isinf(v)) return false;
    return TakePlain(v, node, sums);
  }
};

struct EsriJudge {
  using Value = double;
  // The blank interval around the no-data value; NaN bounds when there is none.
  double low;
  double high;

  bool TakePlain(double v, float& node, Sums& sums) const {
    if (low <= v && v <= high) {
      ++sums.blanks;
      node = kBlankNode;
      return true;
    }
    sums.zmin = v < sums.zmin ? v : sums.zmin;
    sums.zmax = v > sums.zmax ? v : sums.zmax;
    sums.s += v;
    sums.q += v * v;
    node = static_cast<float>(v);
    return true;
  }
  bool Take(double v, float& node, Sums& sums) const {
    if (std::isnan(v)) {
      ++sums.blanks;
      node = kBlankNode;
      return true;
    }
    if (!(std::fabs(v) < kFloatOverflow) && !(low <= v && v <= high)) return false;
    return TakePlain(v, node, sums);
  }
};

inline std::string QuotedToken(const char* first, const char* last) {
  std::string text(first, std::min<std::size_t>(static_cast<std::size_t>(last - first), kQuotedTokenBytes));
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) c = '?';
  }
  return text;
}

// One block of node text and what came of it.
struct Block {
  int buffer = 0;
  std::uint64_t outputOffset = 0;  // where its nodes go among the nodes of its batch
  std::size_t bytes = 0;
  std::uint64_t firstNode = 0;
  std::uint64_t firstLine = 0;
  std::uint64_t tokens = 0;
  NodeTally tally;
  NodeTextFault fault;
};

#if defined(__SSE2__)
// The separators among the 64 bytes at p, one bit each.
inline std::uint64_t SeparatorMask(const char* p) {
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i four = _mm_set1_epi8(4);
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    // Tab to carriage return are the bytes 9 to 13: after subtracting 9, those at most 4.
    const __m128i shifted = _mm_sub_epi8(bytes, tab);
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, four), shifted);
    const __m128i separator = _mm_or_si128(control, _mm_cmpeq_epi8(bytes, space));
    mask |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(separator))} << (16 * i);
  }
  return mask;
}
#endif

// Converts plain decimal tokens from s (a token start) on, 64 bytes of text at a time: the token
// starts of a window come from its separator mask, so that finding the next token does not
// wait on converting this one. Stops before the last 64 bytes of the text, when count nodes are
// taken, or at a token of another kind; s is then left where the conversion goes on (at that
// token, or past the last converted one).
template <class Judge>
inline void ConvertWholeWindows(const char*& s, const char* end, float* out, std::uint64_t& taken,
                                std::uint64_t count, const Judge& judge, Sums& sums) {
#if defined(__SSE2__)
  Sums local = sums;
  std::uint64_t i = taken;
  const char* window = s;
  const char* resume = s;
  std::uint64_t previousIsSeparator = 1;
  while (end - window >= 64) {
    const std::uint64_t separators = SeparatorMask(window);
    std::uint64_t starts = ~separators & ((separators << 1) | previousIsSeparator);
    previousIsSeparator = separators >> 63;
    for (; starts != 0; starts &= starts - 1) {
      const char* token = window + std::countr_zero(starts);
      typename Judge::Value value;
      const char* after = token;
      if (i == count || !ReadPaddedNumberToken(after, value)) {
        s = token;
        taken = i;
        sums = local;
        return;
      }
      judge.TakePlain(value, out[i], local);
      ++i;
      resume = after;
    }
    window += 64;
  }
  s = std::max(window, resume);
  taken = i;
  sums = local;
#else
  (void)s, (void)end, (void)out, (void)taken, (void)count, (void)judge, (void)sums;
#endif
}

// Converts plain decimal tokens (see ReadPaddedNumberToken) from s on, until count nodes are
// taken, the text ends or another kind of token comes; s is then left at that token. Kept free of calls so
// that the sums stay in registers: nearly all tokens of real grids take this path. The text is followed by
// kTokenPadding separators, and it holds at least count - taken more tokens, so the loops need
// no checks for its end.
template <class Judge>
inline void ConvertWholeRun(const char*& s, const char* end, float* out, std::uint64_t& taken,
                            std::uint64_t count, const Judge& judge, Sums& sums) {
  while (IsNodeSeparator(*s)) ++s;
  ConvertWholeWindows(s, end, out, taken, count, judge, sums);
  Sums local = sums;
  const char* p = s;
  std::uint64_t i = taken;
  while (i < count) {
    while (IsNodeSeparator(*p)) ++p;
    typename Judge::Value value;
    if (!ReadPaddedNumberToken(p, value)) break;
    judge.TakePlain(value, out[i], local);
    ++i;
  }
  s = p;
  taken = i;
  sums = local;
}

// Converts the block's text [s, end), which is followed by kTokenPadding separators.
// The nodes go to staged in file order, node firstNode first.
template <class Judge>
inline void ConvertBlock(const char* s, const char* end, std::uint64_t lastNode, const Judge& judge,
                         float* staged, Block& block) {
  const std::uint64_t firstNode = block.firstNode;
  if (firstNode >= lastNode) return;
  const std::uint64_t count = std::min(block.tokens, lastNode - firstNode);
  float* const out = staged;
  const char* const start = s;
  Sums sums;
  std::uint64_t taken = 0;
  while (taken < count) {
    ConvertWholeRun(s, end, out, taken, count, judge, sums);
    if (taken == count) break;
    const char* const token = s;
    typename Judge::Value value;
    const TokenKind kind = ReadToken(s, end, value);
    const bool usable = kind == TokenKind::kWhole    ? judge.TakePlain(value, out[taken], sums)
                        : kind == TokenKind::kNumber ? judge.Take(value, out[taken], sums)
                                                     : false;
    if (!usable) {
      const std::string_view before(start, static_cast<std::size_t>(token - start));
      block.fault = {NodeTextFault::Kind::kNotANumber, firstNode + taken,
                     block.firstLine + CountTokens(before).lineFeeds, QuotedToken(token, s)};
      break;
    }
    ++taken;
  }
  block.tally.stats.n = static_cast<double>(taken - sums.blanks);
  block.tally.stats.s = sums.s;
  block.tally.stats.q = sums.q;
  block.tally.blanks = sums.blanks;
  block.tally.zmin = sums.zmin;
  block.tally.zmax = sums.zmax;
}

inline void Merge(NodeTally& into, const NodeTally& part) {
  into.stats.n += part.stats.n;
  into.stats.s += part.stats.s;
  into.stats.q += part.stats.q;
  into.blanks += part.blanks;
  into.zmin = std::min(into.zmin, part.zmin);
  into.zmax = std::max(into.zmax, part.zmax);
}

}  // namespace crustdens::nodetext
