// Header line splitting and the two header line parsers of the text grids.
#include "grid/source/HeaderLines.h"

#include <cmath>

#include "base/NumberText.h"

namespace crustdens {

namespace {

// Cuts a header line into its first two pieces and parses them as a number pair or as a keyword
// with a number. The pieces are views into the caller's line and last only as long as its text.
// Both line parsers assign their outputs after all parsing succeeded, so a rejected line leaves
// them unchanged.
bool IsPieceSeparator(char c) { return c == ' ' || c == '\t'; }

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

HeaderPieces SplitHeaderLine(std::string_view line) {
  line = WithoutLineEnd(line);
  HeaderPieces pieces;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && IsPieceSeparator(line[pos])) ++pos;
    // Trailing blanks end here; without this stop "4 5 " would count an empty third piece.
    if (pos == line.size()) break;
    const std::size_t start = pos;
    while (pos < line.size() && !IsPieceSeparator(line[pos])) ++pos;
    const std::string_view piece = line.substr(start, pos - start);
    if (pieces.count == 0) pieces.first = piece;
    if (pieces.count == 1) pieces.second = piece;
    ++pieces.count;
  }
  return pieces;
}

bool ParseHeaderNumber(std::string_view text, double& value) { return ParseNumber(text, '.', value); }

bool ParseNumberPairLine(std::string_view line, double& first, double& second) {
  const HeaderPieces pieces = SplitHeaderLine(line);
  if (pieces.count < 2) return false;
  double a = 0.0;
  double b = 0.0;
  if (!ParseHeaderNumber(pieces.first, a) || !ParseHeaderNumber(pieces.second, b)) return false;
  first = a;
  second = b;
  return true;
}

bool ParseKeyValueLine(std::string_view line, std::string& key, double& value) {
  const HeaderPieces pieces = SplitHeaderLine(line);
  if (pieces.count < 2) return false;
  double number = 0.0;
  if (!ParseHeaderNumber(pieces.second, number)) return false;
  key.assign(pieces.first);
  value = number;
  return true;
}

std::optional<std::uint32_t> WholeCount(double value) {
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  // The range is settled before the cast, because converting a double that does not fit the
  // unsigned type is undefined: -3.0 gives 0, 5e9 gives 4294967295.
  if (value < 0.0) return 0u;
  if (value > 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Bytes outside A to Z, UTF-8 sequences included, pass unchanged whatever the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace crustdens
