// The cell's solid angle and area (see CellArea.h).
#include "geometry/CellArea.h"

#include <algorithm>
#include <cmath>

#include "geometry/Angles.h"

namespace crustdens {

double CellSolidAngle(const CellGrid& cells, double lat) {
  // Only the latitude edges are used, so any longitude serves.
  const CellEdges edges = cells.Edges(0.0, lat);
  // A 1-degree cell centred at 90 has its north edge cut from 90.5 to 90.
  const double north = std::clamp(edges.north, -90.0, 90.0) * kRadiansPerDegree;
  const double south = std::clamp(edges.south, -90.0, 90.0) * kRadiansPerDegree;
  const double span = cells.Size() * kRadiansPerDegree;
  // A 180-degree cell at latitude 0 gives pi * 2 * 1 * 1 = 2 pi, half the sphere.
  return span * 2.0 * std::cos(0.5 * (north + south)) * std::sin(0.5 * (north - south));
}

double CellArea(const CellGrid& cells, double lat, double radius) {
  return radius * radius * CellSolidAngle(cells, lat);
}

}  // namespace crustdens
