// The two input line formats: a boundaries line (lon, lat and ten boundary heights) and a
// densities line (lon, lat and nine layer densities), with the normalisation every line
// undergoes before it is split.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace crustdens {

// Layers numbered from the top; layer k lies between bound[k] and bound[k + 1].
enum Layer : int {
  kWater = 0,
  kIce = 1,
  kUpperSediments = 2,
  kMiddleSediments = 3,
  kLowerSediments = 4,
  kUpperCrust = 5,
  kMiddleCrust = 6,
  kLowerCrust = 7,
  kUnderMoho = 8,
};
inline constexpr int kLayerCount = 9;
inline constexpr int kBoundaryCount = kLayerCount + 1;

struct BoundaryRecord {
  double lon = 0.0;
  double lat = 0.0;
  std::array<double, kBoundaryCount> bound{};
};

struct DensityRecord {
  double lon = 0.0;
  double lat = 0.0;
  std::array<double, kLayerCount> rho{};
};

// Separators become single spaces, blanks at both ends go. A comma is a separator unless it is
// the decimal separator.
std::string NormaliseLine(std::string_view text, char decimalSeparator);

// Both parsers take a normalised line and report a rejected line by their result alone. A
// rejected record may be partly overwritten and must not be used.
bool ParseBoundaryLine(std::string_view normalised, char decimalSeparator, BoundaryRecord& record);
bool ParseDensityLine(std::string_view normalised, char decimalSeparator, DensityRecord& record);

}  // namespace crustdens
