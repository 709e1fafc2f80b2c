// Angle constants and the conversions of degrees to the radians of the sphere's coordinates. Every
// conversion multiplies by pi first and by 1/180 second, in that order, so that every caller (the
// layer volumes, the grid's precomputed directions) rounds alike, to the last bit.
#pragma once

#include <cstdint>

namespace crustdens {

// The double nearest pi.
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kOneOver180 = 1.0 / 180.0;
// Radians in one degree, as one factor (for formulas whose results need not match the volumes').
inline constexpr double kRadiansPerDegree = kPi / 180.0;

// The colatitude in radians of a latitude in degrees: (90 - lat) pi / 180.
inline double ColatitudeRadians(double lat) { return (90.0 - lat) * kPi * kOneOver180; }

// The azimuth in radians, counted from longitude -180, of a longitude in degrees: (lon + 180) pi / 180.
inline double AzimuthRadians(double lon) { return (lon + 180.0) * kPi * kOneOver180; }

// The position in degrees of node i of an axis from origin at spacing, through arc-seconds as the
// grid's squares place their corners: ((3600 spacing) i + 3600 origin) / 3600.
inline double NodePosition(double origin, double spacing, std::int64_t i) {
  constexpr double kOneOver3600 = 1.0 / 3600.0;
  return ((3600.0 * spacing) * static_cast<double>(i) + 3600.0 * origin) * kOneOver3600;
}

}  // namespace crustdens
