// Parsing of a run's region and the test of a cell centre against it.
#include "density/RunRegion.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "base/NumberText.h"

namespace crustdens {

namespace {

// The eastward distance from `from` to `to`, in [0, 360).
double EastwardFrom(double from, double to) {
  // fmod keeps the sign of its first argument, so a westward difference comes out negative and
  // needs a full turn added: from 170 to -170 gives -340, then 20.
  double d = std::fmod(to - from, 360.0);
  if (d < 0.0) d += 360.0;
  return d;
}

// The width of the box's longitudes: 360 for a box around the globe.
double LongitudeSpan(const RegionBox& box) {
  const double span = box.east - box.west;
  if (span >= 360.0) return 360.0;
  // 170/190 gives 20 here, while 170/-170 is negative and is measured eastwards below, also 20.
  // Equal limits give 0, a single meridian.
  if (span >= 0.0) return span;
  return EastwardFrom(box.west, box.east);
}

}  // namespace

bool RegionBox::Contains(double lon, double lat) const {
  // Written as a negated test so that a NaN latitude counts as outside.
  if (!(lat >= south && lat <= north)) return false;
  const double span = LongitudeSpan(*this);
  if (span >= 360.0) return std::isfinite(lon);
  // For 350/10 the span is 20: longitude 5 lies 15 east of W and is inside, 340 lies 350 east and
  // is not.
  return EastwardFrom(west, lon) <= span;
}

std::string RegionBoxFault(const RegionBox& box) {
  // This comes first because a NaN would pass all the comparisons below.
  for (double limit : {box.west, box.east, box.south, box.north})
    if (!std::isfinite(limit)) return "its limits must be finite numbers";
  if (box.south < -90.0 || box.north > 90.0 || box.south > 90.0 || box.north < -90.0)
    return "latitudes must lie within -90 and 90";
  if (box.south > box.north) return "the south limit must not lie north of the north limit";
  if (box.west < -360.0 || box.west > 720.0 || box.east < -360.0 || box.east > 720.0)
    return "longitudes must lie within -360 and 720";
  // A negative difference is accepted, since it means the box crosses the dateline.
  if (box.east - box.west > 360.0) return "the longitudes must span at most 360 degrees";
  return {};
}

ParsedRegion ParseRegion(std::string_view text) {
  ParsedRegion parsed;
  if (text == "grid") {
    parsed.region = RunRegion{RegionKind::Grid, {}};
    return parsed;
  }
  std::array<double, 4> limits{};
  std::size_t field = 0;
  while (true) {
    const std::size_t slash = text.find('/');
    const std::string_view part = text.substr(0, slash);
    // The count is tested before limits[field] is touched, so a fifth field is refused rather than
    // written past the array.
    if (field == limits.size() || !ParseNumber(part, '.', limits[field])) {
      parsed.why = "expected W/E/S/N (four numbers in degrees, as -10/30/35/60) or \"grid\"";
      return parsed;
    }
    ++field;
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  // Catches too few fields, such as 10/20/30.
  if (field != limits.size()) {
    parsed.why = "expected W/E/S/N (four numbers in degrees, as -10/30/35/60) or \"grid\"";
    return parsed;
  }
  const RegionBox box{limits[0], limits[1], limits[2], limits[3]};
  parsed.why = RegionBoxFault(box);
  if (parsed.why.empty()) parsed.region = RunRegion{RegionKind::Box, box};
  return parsed;
}

std::string RegionText(const RegionBox& box) {
  return fmt::format("{}/{}/{}/{}", box.west, box.east, box.south, box.north);
}

}  // namespace crustdens
