// Line normalisation and the two record parsers.
#include "density/Records.h"

#include "base/NumberText.h"

namespace crustdens {

namespace {

bool IsSeparator(char c, char decimalSeparator) {
  return c == ' ' || c == '\t' || c == ';' || (c == ',' && decimalSeparator != ',');
}

// Converts the first `count` space-separated tokens of a normalised line into out[0..count).
// Fewer tokens, or a token that is not a number, rejects the line.
template <std::size_t N>
bool ParseTokens(std::string_view line, char decimalSeparator, std::array<double*, N> out) {
  std::size_t pos = 0;
  for (double* target : out) {
    if (pos >= line.size()) return false;
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    if (!ParseNumber(line.substr(pos, end - pos), decimalSeparator, *target)) return false;
    pos = end + 1;
  }
  return true;
}

// A record line: lon, lat, then one number for each of values.
template <std::size_t N>
bool ParseRecord(std::string_view normalised, char decimalSeparator, double& lon, double& lat,
                 std::array<double, N>& values) {
  lon = 0.0;
  lat = 0.0;
  std::array<double*, 2 + N> targets{&lon, &lat};
  for (std::size_t k = 0; k < N; ++k) targets[2 + k] = &values[k];
  return ParseTokens(normalised, decimalSeparator, targets);
}

}  // namespace

std::string NormaliseLine(std::string_view text, char decimalSeparator) {
  // Trim: every character of code 32 or less counts as blank at both ends.
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  for (char c : text) {
    if (IsSeparator(c, decimalSeparator)) c = ' ';
    if (c == ' ') {
      pendingSpace = true;
      continue;
    }
    if (isBlank(c)) {
      // A control character stays inside the text but goes at either end.
      if (out.empty()) continue;
    }
    if (pendingSpace && !out.empty()) out.push_back(' ');
    pendingSpace = false;
    out.push_back(c);
  }
  while (!out.empty() && isBlank(out.back())) out.pop_back();
  return out;
}

bool ParseBoundaryLine(std::string_view normalised, char decimalSeparator, BoundaryRecord& record) {
  return ParseRecord(normalised, decimalSeparator, record.lon, record.lat, record.bound);
}

bool ParseDensityLine(std::string_view normalised, char decimalSeparator, DensityRecord& record) {
  return ParseRecord(normalised, decimalSeparator, record.lon, record.lat, record.rho);
}

}  // namespace crustdens
