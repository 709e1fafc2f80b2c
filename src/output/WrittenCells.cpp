// Slots are found from the centre with one floor per axis, clamped so that the edges of the
// globe (latitude 90, longitude 360) fall into the last row and column. The slots are kept in a
// map ordered by slot, so that a fine cell grid costs memory only for the cells written.
#include "output/WrittenCells.h"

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

void WrittenCells::Add(double lon, double lat, double value) {
  const std::optional<std::uint64_t> slot = SlotOf(lon, lat);
  if (!slot) {
    ++offGlobe_;
    return;
  }
  cells_.insert_or_assign(*slot, WrittenCell{lon, lat, value});
}

std::optional<std::uint64_t> WrittenCells::SlotOf(double lon, double lat) const {
  if (!CentreOnGlobe(lon, lat)) return std::nullopt;
  // Columns from longitude -360 to 360, rows from latitude -90 to 90.
  const std::uint64_t columns = SlotColumns();
  const auto column = std::min(static_cast<std::uint64_t>(grid_.IndexOf(lon, -kMaxLongitude)), columns - 1);
  return RowOf(lat) * columns + column;
}

std::uint64_t WrittenCells::RowOf(double lat) const {
  const auto rows = static_cast<std::uint64_t>(grid_.Rows());
  return std::min(static_cast<std::uint64_t>(grid_.IndexOf(lat, -kMaxLatitude)), rows - 1);
}

}  // namespace crustdens
