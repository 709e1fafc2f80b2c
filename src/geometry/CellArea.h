// A cell's share of the sphere: its solid angle and its area on the sphere of the run's radius,
// the denominators of a cell's load and of the spherical shells its layers are given as.
#pragma once

#include "geometry/CellGrid.h"

namespace crustdens {

// The solid angle in steradians of the cell centred at latitude lat: its longitude span in
// radians times (sin N - sin S), its edges N and S taken within the poles. Formed as
// 2 cos((N + S) / 2) sin((N - S) / 2), so that small cells lose no digits to the difference.
double CellSolidAngle(const CellGrid& cells, double lat);

// The area in m2 of that cell on the sphere of the radius: radius^2 times the solid angle.
double CellArea(const CellGrid& cells, double lat, double radius);

}  // namespace crustdens
