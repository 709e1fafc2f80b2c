// A cell's load (see CellMass.h).
#include "density/CellMass.h"

#include "geometry/CellArea.h"
#include "geometry/CellGeometry.h"

namespace crustdens {

double CellLoad(double mass, const CellGrid& cells, double lat) {
  return mass / CellArea(cells, lat, kEarthRadius);
}

}  // namespace crustdens
