// The region a run keeps: a box of longitudes and latitudes given as W/E/S/N (the order mapping
// tools use), or the grid's own extent. Only cells whose centres lie inside (edges included) are
// written, tallied and mapped; the others are counted. Longitudes may run across the dateline
// (170/-170) or in 0..360 form (170/190): the box is the arc from W eastwards to E.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace crustdens {

struct RegionBox {
  double west = -180.0, east = 180.0, south = -90.0, north = 90.0;

  // Whether a centre lies inside; any longitude, taken modulo 360.
  bool Contains(double lon, double lat) const;
};

enum class RegionKind { None, Box, Grid };

struct RunRegion {
  RegionKind kind = RegionKind::None;
  RegionBox box;  // when kind is Box
};

// What was typed, read: "W/E/S/N" or "grid"; empty with why when the text is no region.
struct ParsedRegion {
  std::optional<RunRegion> region;
  std::string why;
};
ParsedRegion ParseRegion(std::string_view text);

// The box checked (finite limits, latitudes within +-90 with south <= north, longitudes within
// -360..720 spanning at most 360 degrees); empty when it is sound, otherwise why not.
std::string RegionBoxFault(const RegionBox& box);

// "W/E/S/N" of a box, for messages.
std::string RegionText(const RegionBox& box);

}  // namespace crustdens
