// Slots are found from the centre with one floor per axis, clamped so that the edges of the
// globe (latitude 90, longitude 360) fall into the last row and column.
#include "density/DegreeCells.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace crustdens {

namespace {
constexpr double kMaxLongitude = 360.0;
constexpr double kMaxLatitude = 90.0;
}  // namespace

bool CentreOnGlobe(double lon, double lat) {
  // Written so that NaN fails every comparison and is left out.
  return lat >= -kMaxLatitude && lat <= kMaxLatitude && lon >= -kMaxLongitude && lon <= kMaxLongitude;
}

std::string OffGlobeText(std::uint64_t count, std::string_view what) {
  return fmt::format(
      "{} {} whose centre is not on the globe (latitude beyond +-90, longitude not finite or beyond +-360) "
      "{} "
      "left out of the {}",
      count, count == 1 ? "cell" : "cells", count == 1 ? "is" : "are", what);
}

void DegreeCells::Add(double lon, double lat, double value) {
  if (!CentreOnGlobe(lon, lat)) {
    ++offGlobe_;
    return;
  }
  if (cells_.empty()) {
    cells_.resize(kColumns * kRows);
    used_.assign(kColumns * kRows, 0);
  }
  const auto column = std::min(static_cast<std::size_t>(std::floor(lon + kMaxLongitude)), kColumns - 1);
  const auto row = std::min(static_cast<std::size_t>(std::floor(lat + kMaxLatitude)), kRows - 1);
  const std::size_t slot = row * kColumns + column;
  if (!used_[slot]) ++kept_;
  used_[slot] = 1;
  cells_[slot] = DegreeCell{lon, lat, value};
}

}  // namespace crustdens
