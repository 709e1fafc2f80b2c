// Line normalisation and the two record parsers.
#include "density/Records.h"

#include "gridimport/NumberText.h"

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
  record.lon = 0.0;
  record.lat = 0.0;
  std::array<double*, 2 + kBoundaryCount> targets{&record.lon, &record.lat};
  for (int k = 0; k < kBoundaryCount; ++k) targets[2 + k] = &record.bound[k];
  return ParseTokens(normalised, decimalSeparator, targets);
}

bool ParseDensityLine(std::string_view normalised, char decimalSeparator, DensityRecord& record) {
  record.lon = 0.0;
  record.lat = 0.0;
  std::array<double*, 2 + kLayerCount> targets{&record.lon, &record.lat};
  for (int k = 0; k < kLayerCount; ++k) targets[2 + k] = &record.rho[k];
  return ParseTokens(normalised, decimalSeparator, targets);
}

}  // namespace crustdens
