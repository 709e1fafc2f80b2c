// The literal line models and the comparison with the production code.
#include "LineChecks.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ScratchFile.h"
#include "base/NumberText.h"
#include "density/LineReader.h"
#include "density/Records.h"

namespace crustdens::fuzz {

namespace {

// Makes arbitrary bytes readable in a problem text: a tab becomes \x09. The backslash is escaped
// too, as \x5c, so an escape can't be confused with the same characters in the input.
std::string Printable(std::string_view text) {
  std::string out;
  // Taken as unsigned char, so bytes from 128 up stay positive and print as two hex digits.
  for (unsigned char c : text) {
    if (c >= 32 && c < 127 && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("\\x{:02x}", c);
    }
  }
  return out;
}

// Pieces between single spaces; the empty text has none.
std::vector<std::string_view> Pieces(std::string_view text) {
  // The views point into text, which must outlive them. Neighbouring spaces give empty pieces: "1
  // 2" yields "1", "" and "2", and a trailing space yields a last empty piece.
  std::vector<std::string_view> pieces;
  if (text.empty()) return pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t space = text.find(' ', start);
    if (space == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, space - start));
    start = space + 1;
  }
}

// The record a parser should produce: the first N pieces converted, or nothing.
template <std::size_t N>
bool ParseLiteral(std::string_view text, char decimalSeparator, std::array<double, N>& values) {
  const std::vector<std::string_view> pieces = Pieces(text);
  // Further pieces are ignored, whatever they hold. On a false return values may be partly filled,
  // so callers compare it after success only.
  if (pieces.size() < N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (!ParseNumber(pieces[i], decimalSeparator, values[i])) return false;
  }
  return true;
}

// Compares bits, not numbers, so 0.0 and -0.0 count as different.
bool SameValues(const double* a, const double* b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(double)) == 0;
}

// Gives the same line to both parsers, whatever it was meant to be: eleven numbers must be refused
// as a boundary and taken as a density, twelve must be taken as both. The model also converts
// through ParseNumber, so this tests splitting, acceptance and placement; CheckNumber tests the
// conversion itself.
std::string CheckParsers(std::string_view line, char sep) {
  std::array<double, 12> expectedBoundary{};
  const bool boundaryExpected = ParseLiteral(line, sep, expectedBoundary);
  BoundaryRecord boundary;
  const bool boundaryParsed = ParseBoundaryLine(line, sep, boundary);
  if (boundaryParsed != boundaryExpected) {
    return fmt::format("ParseBoundaryLine gave {} for \"{}\"", boundaryParsed, Printable(line));
  }
  if (boundaryParsed) {
    // Flattened into the order of the line, longitude and latitude first and the bounds from index
    // 2, to match the literal array.
    std::array<double, 12> got{boundary.lon, boundary.lat};
    std::copy(boundary.bound.begin(), boundary.bound.end(), got.begin() + 2);
    if (!SameValues(got.data(), expectedBoundary.data(), got.size())) {
      return fmt::format("ParseBoundaryLine misplaced the values of \"{}\"", Printable(line));
    }
  }
  std::array<double, 11> expectedDensity{};
  const bool densityExpected = ParseLiteral(line, sep, expectedDensity);
  DensityRecord density;
  const bool densityParsed = ParseDensityLine(line, sep, density);
  if (densityParsed != densityExpected) {
    return fmt::format("ParseDensityLine gave {} for \"{}\"", densityParsed, Printable(line));
  }
  if (densityParsed) {
    std::array<double, 11> got{density.lon, density.lat};
    std::copy(density.rho.begin(), density.rho.end(), got.begin() + 2);
    if (!SameValues(got.data(), expectedDensity.data(), got.size())) {
      return fmt::format("ParseDensityLine misplaced the values of \"{}\"", Printable(line));
    }
  }
  return {};
}

// The number conversion against the grammar and the C library's correctly rounded strtod.
std::string CheckNumber(std::string_view piece, char sep) {
  double value = 0.0;
  const bool accepted = ParseNumber(piece, sep, value);
  const bool wellFormed = IsNumberText(piece, sep);
  if (accepted && !wellFormed) return fmt::format("ParseNumber took \"{}\"", Printable(piece));
  if (!wellFormed) return {};
  // An owned copy, because strtod needs a terminating null that a view does not give, and because
  // the separator is rewritten. The comparison relies on the C locale's decimal point being '.'.
  std::string c(piece);
  for (char& ch : c) {
    if (ch == sep) ch = '.';
  }
  const double reference = std::strtod(c.c_str(), nullptr);
  // A well-formed number can still overflow: 1e999 becomes infinity here and must be refused. One
  // that underflows to zero stays finite and must be accepted.
  if (!std::isfinite(reference)) {
    if (accepted) return fmt::format("ParseNumber took the overflowing \"{}\"", Printable(piece));
    return {};
  }
  if (!accepted) return fmt::format("ParseNumber refused \"{}\"", Printable(piece));
  if (value != reference) {
    return fmt::format("ParseNumber read \"{}\" as {:.17g}, strtod as {:.17g}", Printable(piece), value,
                       reference);
  }
  return {};
}

}  // namespace

// With '.' as separator, "\t1,2;;3 " becomes "1 2 3"; with ',' the comma is kept, so "1,5;2"
// becomes "1,5 2". Separators turn into spaces before trimming and collapsing, so that those two
// steps catch them as well.
std::string NormaliseLineLiteral(std::string_view text, char decimalSeparator) {
  std::string s(text);
  if (decimalSeparator != ',') {
    for (char& c : s) c = c == ',' ? ' ' : c;
  }
  for (char& c : s) c = c == ';' ? ' ' : c;
  for (char& c : s) c = c == '\t' ? ' ' : c;
  // Without the cast, bytes from 128 up would be negative where char is signed and would be
  // trimmed as blanks. Control characters other than tab are removed at the ends but kept inside
  // the line.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!s.empty() && blank(s.front())) s.erase(0, 1);
  while (!s.empty() && blank(s.back())) s.pop_back();
  // Each round drops one space of a pair and searches again from the start, so a run of three
  // takes two rounds.
  for (std::size_t pair = s.find("  "); pair != std::string::npos; pair = s.find("  ")) s.erase(pair, 1);
  return s;
}

// Moves one index through the grammar from left to right. "5.", ".5" and "-.5e+3" pass; "", "+",
// "." and "1e" do not.
bool IsNumberText(std::string_view text, char decimalSeparator) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissaDigits = digits();
  if (i < text.size() && text[i] == decimalSeparator) {
    ++i;
    mantissaDigits += digits();
  }
  if (mantissaDigits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // Leftover text refuses the piece: in "1.2.3" the index stops at the second point, 3 of 5.
  return i == text.size();
}

std::string CheckInputLine(std::string_view text, char decimalSeparator) {
  const std::string normalised = NormaliseLine(text, decimalSeparator);
  const std::string literal = NormaliseLineLiteral(text, decimalSeparator);
  if (normalised != literal) {
    return fmt::format("NormaliseLine(\"{}\", '{}') gave \"{}\", expected \"{}\"", Printable(text),
                       decimalSeparator, Printable(normalised), Printable(literal));
  }
  // Runs after the literal comparison, so a failure here concerns a result the model has already
  // confirmed.
  if (NormaliseLine(normalised, decimalSeparator) != normalised) {
    return fmt::format("NormaliseLine is not idempotent on \"{}\"", Printable(normalised));
  }
  // The parsers are meant for normalised lines but must stay sound on anything.
  for (std::string_view line : {std::string_view(normalised), text}) {
    if (std::string p = CheckParsers(line, decimalSeparator); !p.empty()) return p;
  }
  for (std::string_view piece : Pieces(normalised)) {
    if (std::string p = CheckNumber(piece, decimalSeparator); !p.empty()) return p;
  }
  return {};
}

namespace {

// Equality covers the cut flag too, so a line of exactly the limit differs from a longer one cut
// to the same text.
struct ReadLine {
  std::string text;
  bool cut = false;
  bool operator==(const ReadLine&) const = default;
};

// The lines as the reader's contract states them: a UTF-8 byte-order mark skipped, lines ending
// at LF, CR or CR LF, a line keeping its first maxLine characters and marked cut when longer;
// with stopAtLongLine the file ends after the first cut line.
std::vector<ReadLine> SplitLiteral(std::string_view text, std::size_t maxLine, bool stopAtLongLine) {
  std::vector<ReadLine> lines;
  std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  // Empty text, or a byte-order mark alone, gives no lines, and a final line ending adds no empty
  // line: "a\n" is one line, "a\n\nb" is three.
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    const std::string_view whole = text.substr(pos, end - pos);
    lines.push_back({std::string(whole.substr(0, maxLine)), whole.size() > maxLine});
    if (lines.back().cut && stopAtLongLine) break;
    pos = end;
    // Steps over the CR of a CR LF pair so that the next line skips the LF; otherwise the pair
    // would count as two line endings.
    if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
    if (pos < text.size()) ++pos;
  }
  return lines;
}

}  // namespace

// The scratch file is static and rewritten on each call, so calls must not overlap.
std::string CheckLineReader(std::string_view text) {
  static ScratchFile file;
  if (!file.Valid() || !file.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
    return "cannot write the scratch file";
  // The buffer is smaller than the line limit, so a line of 12 characters can't fit in one fill.
  constexpr std::size_t kBuffer = 5, kMaxLine = 12;
  for (const bool stop : {false, true}) {
    LineReader reader(kBuffer, kMaxLine);
    if (stop) reader.StopAtLongLine();
    if (!reader.Open(file.Path())) return fmt::format("cannot open the scratch file: {}", reader.Error());
    std::vector<ReadLine> lines;
    std::string line;
    // The end is tested before each read, so an empty file must report it at once to match the
    // model's empty list.
    while (!reader.AtEnd()) {
      reader.ReadLine(line);
      lines.push_back({line, reader.LineCut()});
    }
    const std::vector<ReadLine> expected = SplitLiteral(text, kMaxLine, stop);
    if (lines != expected) {
      // When one list is the start of the other, this stops at the shorter one's length, and the
      // line reported is the first that just one of them has.
      std::size_t i = 0;
      while (i < lines.size() && i < expected.size() && lines[i] == expected[i]) ++i;
      return fmt::format(
          "LineReader (stop at long lines: {}) on \"{}\": {} lines, expected {}; first difference "
          "at line {}",
          stop, Printable(text), lines.size(), expected.size(), i + 1);
    }
  }
  return {};
}

}  // namespace crustdens::fuzz
