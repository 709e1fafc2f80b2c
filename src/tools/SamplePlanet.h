// The synthetic Earth-like planet of crustdens-sample: continents, mountain belts and ice sheets
// as formulas of longitude and latitude, and the crustal column of a cell from its mean height.
// Everything follows from fixed formulas, so every call gives the same numbers.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "geometry/Angles.h"

namespace crustdens::sample {

using crustdens::kPi;
constexpr double kDegree = crustdens::kRadiansPerDegree;

struct Cap {
  double lon, lat;  // centre, degrees
  double radius;    // angular radius, degrees
  double height;    // metres (continents: 1 = the whole continental shape)
};

// Continents as overlapping caps of a raised-cosine profile.
constexpr Cap kContinents[] = {
    {20, 50, 25, 1},   {60, 55, 25, 1},   {100, 55, 28, 1}, {80, 28, 16, 1},  {110, 30, 16, 1},
    {45, 30, 12, 1},   {135, 62, 16, 1},  {20, 8, 22, 1},   {27, -15, 16, 1}, {-100, 45, 22, 1},
    {-110, 62, 20, 1}, {-150, 65, 10, 1}, {-80, 36, 10, 1}, {-60, -8, 18, 1}, {-66, -33, 11, 1},
    {134, -25, 14, 1}, {0, -90, 24, 1},   {-40, 72, 10, 1}, {47, -19, 4, 1},  {138, 37, 4, 1},
    {-3, 54, 4, 1},    {115, 0, 7, 1},    {145, -6, 6, 1},  {172, -42, 4, 1},
};

// Mountain belts and ice domes, Gaussian caps added on land.
constexpr Cap kHighlands[] = {
    {87, 32, 6, 4200},   {-70, -28, 4, 3200}, {-73, -12, 4, 3400}, {-77, 2, 3, 2400},  {-110, 42, 7, 1800},
    {-120, 55, 5, 1500}, {10, 46, 2.5, 1900}, {37, 2, 5, 1400},    {45, 38, 5, 1600},  {100, 45, 6, 1500},
    {45, -82, 16, 2800}, {0, -90, 22, 1200},  {-40, 73, 6, 2600},  {140, -30, 8, 300}, {-60, -15, 9, 400},
};

// Ice sheets of the model: land within these caps carries ice.
constexpr Cap kIceSheets[] = {{0, -90, 25, 0}, {-40, 72, 10, 0}};

// Unit vectors make the distance to every cap one dot product; only caps close enough to
// matter pay for the arc cosine.
struct Direction {
  double x, y, z;
};

Direction Toward(double lon, double lat) {
  return {std::cos(lat * kDegree) * std::cos(lon * kDegree),
          std::cos(lat * kDegree) * std::sin(lon * kDegree), std::sin(lat * kDegree)};
}

template <std::size_t N>
std::array<Direction, N> Centres(const Cap (&caps)[N]) {
  std::array<Direction, N> centres;
  for (std::size_t i = 0; i < N; ++i) centres[i] = Toward(caps[i].lon, caps[i].lat);
  return centres;
}

double CosAngle(const Direction& a, const Direction& b) {
  return std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0, 1.0);
}

// Angle in degrees between a and b, when below limit degrees; otherwise limit or more.
double AngleWithin(const Direction& a, const Direction& b, double limit) {
  const double c = CosAngle(a, b);
  if (limit < 180.0 && c < std::cos(limit * kDegree)) return limit;
  return std::acos(c) / kDegree;
}

double ContinentShape(const Direction& here, double lon, double lat) {
  static const auto centres = Centres(kContinents);
  // Ragged coasts: a few waves stretch and shrink the caps' radii from place to place.
  const double l = lon * kDegree;
  const double p = lat * kDegree;
  const double stretch = 1.0 + std::cos(p) * (0.12 * std::sin(7.0 * l + 2.0 * p) * std::cos(5.0 * p + 1.0) +
                                              0.07 * std::sin(17.0 * l) * std::sin(13.0 * p));
  double shape = 0.0;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const double radius = kContinents[i].radius * stretch;
    const double x = AngleWithin(here, centres[i], radius) / radius;
    if (x < 1.0) shape = std::max(shape, 0.5 * (1.0 + std::cos(kPi * x)));
  }
  return shape;
}

// Heights in metres of the surface (ice surface where there is ice), periodic in longitude and
// single-valued at the poles.
double Elevation(double lon, double lat) {
  static const auto highlands = Centres(kHighlands);
  const double l = lon * kDegree;
  const double p = lat * kDegree;
  const Direction here = Toward(lon, lat);
  const double shape = ContinentShape(here, lon, lat);
  // Abyssal plains near -4500 m rising over the slope and shelf to the coast at shape 0.2.
  double height =
      shape < 0.2 ? -4600.0 + 4500.0 * std::pow(shape / 0.2, 0.7) : -100.0 + 1300.0 * (shape - 0.2) / 0.8;
  // Ridges and basins, fading towards the poles.
  height += std::cos(p) * (320.0 * std::sin(5.0 * l + 1.3) * std::cos(3.0 * p) +
                           170.0 * std::sin(11.0 * l) * std::sin(7.0 * p) + 60.0 * std::cos(23.0 * l + 0.4));
  if (shape > 0.2) {
    double highland = 0.0;
    for (std::size_t i = 0; i < highlands.size(); ++i) {
      // Beyond five radii a belt adds less than a micrometre.
      const double d = AngleWithin(here, highlands[i], 5.0 * kHighlands[i].radius) / kHighlands[i].radius;
      if (d < 5.0) highland += kHighlands[i].height * std::exp(-d * d);
    }
    height += highland * std::min(1.0, (shape - 0.2) / 0.3);
  }
  return height;
}

bool UnderIce(double lon, double lat) {
  for (const Cap& cap : kIceSheets) {
    if (CosAngle(Toward(lon, lat), Toward(cap.lon, cap.lat)) > std::cos(cap.radius * kDegree)) return true;
  }
  return false;
}

// A smooth pattern in [0, 1] that varies layer properties from cell to cell.
double Pattern(double lon, double lat, double k) {
  return 0.5 + 0.5 * std::sin(k * lon * kDegree + 0.7 * k) * std::cos((k + 1.0) * lat * kDegree);
}

struct Column {
  std::array<double, 10> bound;
  std::array<double, 9> rho;
};

Column MakeColumn(double lon, double lat, double height) {
  const bool land = height > 0.0;
  const bool ice = land && UnderIce(lon, lat);
  Column c{};
  // Water, then ice: the surface, the bottom of the water and the bottom of the ice.
  const double iceThickness = ice ? std::clamp(0.55 * height + 400.0, 300.0, 3200.0) : 0.0;
  const double bedrock = height - iceThickness;
  c.bound[0] = land ? height : 0.0;
  c.bound[1] = height;
  c.bound[2] = bedrock;
  // Sediments: thin in the deep ocean, thick on shelves and lowlands, none in high mountains;
  // the middle layer is missing in part of the cells.
  double sediments = land ? 200.0 + 1800.0 * Pattern(lon, lat, 3.0) : 250.0 + 700.0 * Pattern(lon, lat, 2.0);
  if (land && height > 2500.0) sediments = 0.0;
  const bool middleMissing = Pattern(lon, lat, 5.0) < 0.35;
  const double upper = 0.3 * sediments;
  const double middle = middleMissing ? 0.0 : 0.3 * sediments;
  const double lower = sediments - upper - middle;
  c.bound[3] = bedrock - upper;
  c.bound[4] = c.bound[3] - middle;
  c.bound[5] = c.bound[4] - lower;
  // Crystalline crust: oceanic near 6.5 km, continental near 35 km with a root under high ground.
  const double crust =
      land ? 33000.0 + 4000.0 * Pattern(lon, lat, 4.0) + 5.5 * std::max(0.0, height - iceThickness)
           : 6000.0 + 1500.0 * Pattern(lon, lat, 6.0);
  c.bound[6] = c.bound[5] - (land ? 0.35 : 0.25) * crust;
  c.bound[7] = c.bound[6] - 0.35 * crust;
  c.bound[8] = c.bound[7] - (land ? 0.30 : 0.40) * crust;
  c.bound[9] = c.bound[8] - 20000.0;
  // Densities in g/cm3; layers that are absent have density 0, as in the model's own files.
  const double v = Pattern(lon, lat, 7.0);
  c.rho[0] = land ? 0.0 : 1.02;
  c.rho[1] = ice ? 0.917 : 0.0;
  c.rho[2] = upper > 0.0 ? 1.85 + 0.2 * v : 0.0;
  c.rho[3] = middle > 0.0 ? 2.15 + 0.15 * v : 0.0;
  c.rho[4] = lower > 0.0 ? 2.35 + 0.15 * v : 0.0;
  c.rho[5] = land ? 2.68 + 0.06 * v : 2.55 + 0.1 * v;
  c.rho[6] = land ? 2.78 + 0.06 * v : 2.85 + 0.05 * v;
  c.rho[7] = land ? 2.92 + 0.06 * v : 2.98 + 0.04 * v;
  c.rho[8] = 3.30 + 0.05 * v;
  return c;
}

}  // namespace crustdens::sample
