// The tokens of node text: free-format numbers separated by any white space, as fscanf's "%f"
// and "%lf" read them. Counting them, and converting one, with a fast path for the whole
// numbers that most real grids hold.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace crustdens {

namespace detail {
constexpr std::array<bool, 256> SeparatorTable() {
  std::array<bool, 256> table{};
  for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}
inline constexpr std::array<bool, 256> kSeparators = SeparatorTable();
}  // namespace detail

// The separators between node values: space, tab, line feed, vertical tab, form feed, carriage
// return (the white space of the C locale).
inline bool IsNodeSeparator(char c) { return detail::kSeparators[static_cast<unsigned char>(c)]; }

// Token starts and line feeds in text; a token that begins at text[0] counts, as text is taken
// to follow a separator (or the start of the file).
struct TextCounts {
  std::uint64_t tokens = 0;
  std::uint64_t lineFeeds = 0;
};
TextCounts CountTokens(std::string_view text);

// One node value, the whole of [first, last): optional sign, decimal or exponent notation,
// inf, nan, correctly rounded to the type. False for anything else (an empty text included).
bool ParseNodeToken(const char* first, const char* last, float& value);
bool ParseNodeToken(const char* first, const char* last, double& value);

// The slow path of ReadToken: any token that is not a short whole number.
bool ParseGeneralToken(const char* first, const char* last, float& value);
bool ParseGeneralToken(const char* first, const char* last, double& value);

enum class TokenKind {
  kWhole,   // a whole number of at most 7 digits: finite, exact
  kNumber,  // any other number (possibly inf or nan)
  kBad,     // no number
};

namespace detail {

// The leading digits of the (up to) 8 bytes at p, p < end: their count and value. Bytes at or
// past end are not digits.
inline int LeadingDigits(const char* p, const char* end, std::uint32_t& whole) {
  std::uint64_t word = 0;
  const std::ptrdiff_t left = end - p;
  if (left >= 8) {
    std::memcpy(&word, p, 8);
  } else {
    for (std::ptrdiff_t i = 0; i < left; ++i)
      word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  // Per byte: the digit value, and a top bit where the byte is no digit. A borrow or carry only
  // ever runs from a non-digit byte into the bytes after it, which are not looked at.
  const std::uint64_t value = word - 0x3030303030303030u;
  const std::uint64_t nonDigit = (value | (value + 0x7676767676767676u)) & 0x8080808080808080u;
  const int count = std::countr_zero(nonDigit) >> 3;  // 8 when all eight are digits
  if (count == 0) return 0;
  // Move the digits to the top bytes (zeros below them), then combine neighbours: pairs,
  // quads, all eight.
  std::uint64_t digits = value << (8 * (8 - count));
  digits = (digits * 10u) + (digits >> 8);
  digits = (((digits & 0x000000FF000000FFu) * 0x000F424000000064u) +
            (((digits >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
           32;
  whole = static_cast<std::uint32_t>(digits);
  return count;
}

}  // namespace detail

// Text handed to ReadPaddedNumberToken is followed by this many separator bytes.
inline constexpr std::size_t kTokenPadding = 8;

namespace detail {

// The digits at p, at most 16, in text that is followed by kTokenPadding separators: their
// count and value. 16 means "16 or more", with no value.
inline int PaddedDigitRun(const char* p, std::uint64_t& value) {
  std::uint32_t first = 0;
  const int count = LeadingDigits(p, p + 8, first);
  if (count < 8) {
    value = first;
    return count;
  }
  std::uint32_t second = 0;
  const int more = LeadingDigits(p + 8, p + 16, second);
  if (more == 8) return 16;
  static constexpr std::uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  value = std::uint64_t{first} * kPowers[more] + second;
  return 8 + more;
}

inline constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace detail

// Converts the token at s (not a separator) when it is a plain decimal number, an optional sign,
// digits, an optional point and digits, at most 15 digits in all, and moves s past the
// separator that ends it; otherwise leaves s alone. The text must be followed by kTokenPadding
// separators. The digits make an exact whole number m, and the value is m / 10^k, one correctly
// rounded division of exact numbers: what strtod and strtof give. No calls, so that a loop
// around it keeps its sums in registers.
template <class T>
inline bool ReadPaddedNumberToken(const char*& s, T& value) {
  if constexpr (std::endian::native == std::endian::little) {
    const char* p = s;
    const bool negative = *p == '-';
    p += (negative || *p == '+') ? 1 : 0;
    std::uint64_t mantissa = 0;
    const int wholeDigits = detail::PaddedDigitRun(p, mantissa);
    if (wholeDigits > 15) return false;
    p += wholeDigits;
    int fractionDigits = 0;
    if (*p == '.') {
      ++p;
      std::uint64_t fraction = 0;
      fractionDigits = detail::PaddedDigitRun(p, fraction);
      if (wholeDigits + fractionDigits > 15) return false;
      mantissa = mantissa * static_cast<std::uint64_t>(detail::kPowersOfTen[fractionDigits]) + fraction;
      p += fractionDigits;
    }
    if (wholeDigits + fractionDigits == 0 || !IsNodeSeparator(*p)) return false;
    double exact = static_cast<double>(mantissa);
    if (fractionDigits != 0) exact /= detail::kPowersOfTen[fractionDigits];
    T magnitude;
    if constexpr (sizeof(T) == sizeof(float)) {
      // The double is the nearest to the decimal value, so its float is the decimal value's
      // float unless the double lies exactly halfway between two floats (the 29 bits a float
      // drops are 1 and 28 zeros): those few go the general way.
      if ((std::bit_cast<std::uint64_t>(exact) & 0x1FFFFFFFu) == 0x10000000u) return false;
      magnitude = static_cast<float>(exact);
    } else {
      magnitude = exact;
    }
    value = negative ? -magnitude : magnitude;
    s = p + 1;  // past the separator that ends the token
    return true;
  } else {
    return false;
  }
}

// Converts the token at s (not a separator, s < end) when it is a whole number of at most 7
// digits, with optional sign, and moves s to its end; otherwise leaves s alone. No calls, so
// that a loop around it keeps its sums in registers.
template <class T>
inline bool ReadWholeToken(const char*& s, const char* end, T& value) {
  if constexpr (std::endian::native == std::endian::little) {
    const char* p = s;
    const bool negative = *p == '-';
    p += (negative || *p == '+') ? 1 : 0;
    if (p == end) return false;
    std::uint32_t whole = 0;
    const int count = detail::LeadingDigits(p, end, whole);
    if (count == 0 || count == 8 || (p + count != end && !IsNodeSeparator(p[count]))) return false;
    const T magnitude = static_cast<T>(whole);
    value = negative ? -magnitude : magnitude;
    s = p + count;
    return true;
  } else {
    return false;
  }
}

// Converts the token that starts at s (not a separator, s < end) and ends at the next
// separator or at end, and moves s to its end.
template <class T>
inline TokenKind ReadToken(const char*& s, const char* end, T& value) {
  if (ReadWholeToken(s, end, value)) return TokenKind::kWhole;
  const char* p = s;
  while (p != end && !IsNodeSeparator(*p)) ++p;
  const char* first = s;
  s = p;
  return ParseGeneralToken(first, p, value) ? TokenKind::kNumber : TokenKind::kBad;
}

}  // namespace crustdens
