// The cell grid: sizes that tile the globe, and the arithmetic between centres and indexes. The
// operations are written so that a 1-degree grid computes exactly what the literals 0.5 and 1 did
// (half = 0.5 * size and index * size are exact, a division by 1 changes nothing).
#include "geometry/CellGrid.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <system_error>

namespace crustdens {

namespace {

// A size within this many degrees of 360 / n is that size: 0.016667 typed for 1/60, 0.0833333
// for 1/12.
constexpr double kSizeTolerance = 1e-6;
// A centre lies on a cell's centre within this many degrees.
constexpr double kCentreTolerance = 1e-6;
constexpr double kMaxColumns = 360.0 / CellGrid::kMinSize;

}  // namespace

CellGrid::CellGrid(std::int64_t columns)
    : size_(360.0 / static_cast<double>(columns)), half_(0.5 * size_), columns_(columns) {}

std::optional<CellGrid> CellGrid::OfSize(double size) {
  if (!std::isfinite(size) || !(size > 0.0)) return std::nullopt;
  const double columns = 360.0 / size;
  const double whole = std::round(columns);
  if (!(whole >= 2.0 && whole <= std::round(kMaxColumns))) return std::nullopt;
  if (std::fabs(size - 360.0 / whole) > kSizeTolerance) return std::nullopt;
  const auto count = static_cast<std::int64_t>(whole);
  if (count % 2 != 0) return std::nullopt;  // 180 / size would not be whole
  return CellGrid(count);
}

std::optional<double> CellGrid::ParseSize(std::string_view text) {
  auto number = [](std::string_view part) -> std::optional<double> {
    if (part.starts_with('+')) part.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
  };
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return number(text);
  const auto numerator = number(text.substr(0, slash));
  const auto denominator = number(text.substr(slash + 1));
  if (!numerator || !denominator || !(*denominator != 0.0)) return std::nullopt;
  return *numerator / *denominator;
}

std::string CellGrid::SizeRule() {
  return "must be a cell size in degrees that divides both 360 and 180 into whole numbers of cells, from "
         "1/60 (one arc-minute) to 180: for instance 2, 1, 0.5, 0.25 or 1/12";
}

std::optional<std::int64_t> CellGrid::CentreIndex(double centre, double origin) const {
  const double offset = (centre - origin - half_) / size_;
  const double index = std::round(offset);
  if (!std::isfinite(offset) || std::fabs(offset - index) * size_ > kCentreTolerance) return std::nullopt;
  if (std::fabs(index) > 1e15) return std::nullopt;  // no cell of the globe; beyond any index type
  return static_cast<std::int64_t>(index);
}

std::int64_t CellGrid::IndexOf(double position, double origin) const {
  return static_cast<std::int64_t>(std::floor((position - origin) / size_));
}

std::string CellGrid::Name() const { return fmt::format("{} x {} degree", size_, size_); }

}  // namespace crustdens
