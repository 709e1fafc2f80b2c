// A written cell's mass and load in SI units. The densities files give g/cm3 (1 g/cm3 = 1000
// kg/m3) and volumes are in m3; the load is the mass over the cell's area on the sphere of the
// run's radius. The one home of these conversions for every output and front end.
#pragma once

#include "density/RunTypes.h"

namespace crustdens {

// kg/m3 per g/cm3.
inline constexpr double kKilogramsPerCubicMetre = 1000.0;

// The mass in kg of a written cell: its density times its counted volume, in kg/m3 times m3
// (formed as density * volume * 1000, as the total of a run is).
inline double CellMass(const CellResult& result) {
  return result.density * result.volume * kKilogramsPerCubicMetre;
}

// The load in kg/m2 of a cell of this mass centred at latitude lat: the mass over the cell's area
// on the sphere of the run's radius.
double CellLoad(double mass, const CellGrid& cells, double lat);

// The total mass in kg of the cells a run wrote, from its totals.
inline double TotalMass(const RunTotals& totals) { return totals.weightedSum * kKilogramsPerCubicMetre; }

}  // namespace crustdens
