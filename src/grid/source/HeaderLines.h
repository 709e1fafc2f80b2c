// The header lines of the text grids: splitting a line into its pieces and reading the two
// shapes a header line takes, "number number" (Surfer ASCII) and "keyword number" (ESRI ASCII).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace crustdens {

// The first two pieces of a header line and how many pieces it has. Pieces are separated by
// runs of blanks (spaces and tabs); blanks at either end and the line end (LF or CR LF) are no
// piece.
struct HeaderPieces {
  std::string_view first;
  std::string_view second;
  int count = 0;
};
HeaderPieces SplitHeaderLine(std::string_view line);

// A header number: "." as decimal point whatever the locale, finite.
bool ParseHeaderNumber(std::string_view text, double& value);

// Two numbers at the front of the line; further pieces are ignored.
bool ParseNumberPairLine(std::string_view line, double& first, double& second);

// A keyword and a number at the front of the line; further pieces are ignored. The key is
// returned as written.
bool ParseKeyValueLine(std::string_view line, std::string& key, double& value);

// A node count from a header number. A number that is not whole (4.7, NaN, infinity) is no count: a reader
// that truncated it would read the rows at the wrong width. Whole counts that no unsigned 32-bit
// field holds become 0 (negative) or the largest value (too large), both of which the header
// check rejects.
std::optional<std::uint32_t> WholeCount(double value);

// ASCII lower case, for comparing keywords.
std::string LowerCase(std::string_view text);

}  // namespace crustdens
