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

// The leading digits of the (up to) 8 bytes at p, p < end: their count (8 meaning "8 or more",
// with no value) and, for fewer, their value. Bytes at or past end are not digits.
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
  if (nonDigit == 0) return 8;
  const int count = std::countr_zero(nonDigit) >> 3;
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

// Text handed to ReadPaddedWholeToken is followed by this many separator bytes.
inline constexpr std::size_t kTokenPadding = 8;

// ReadWholeToken for text followed by kTokenPadding separators: no checks for the end needed,
// and s is moved past the separator that ends the token.
template <class T>
inline bool ReadPaddedWholeToken(const char*& s, T& value) {
  if constexpr (std::endian::native == std::endian::little) {
    const char* p = s;
    const bool negative = *p == '-';
    p += (negative || *p == '+') ? 1 : 0;
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t digitValues = word - 0x3030303030303030u;
    const std::uint64_t nonDigit = (digitValues | (digitValues + 0x7676767676767676u)) & 0x8080808080808080u;
    const int count = std::countr_zero(nonDigit) >> 3;  // 8 when all eight are digits
    if (count == 0 || count == 8 || !IsNodeSeparator(static_cast<char>(word >> (8 * count)))) return false;
    std::uint64_t digits = digitValues << (8 * (8 - count));
    digits = (digits * 10u) + (digits >> 8);
    digits = (((digits & 0x000000FF000000FFu) * 0x000F424000000064u) +
              (((digits >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
             32;
    const T magnitude = static_cast<T>(static_cast<std::uint32_t>(digits));
    value = negative ? -magnitude : magnitude;
    s = p + count + 1;  // past the separator that ends the token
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
