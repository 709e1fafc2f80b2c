// The rest of a grid's geometry from what its header gives.
#include "grid/GridHeader.h"

namespace crustdens {

void GridHeader::DeriveFromLimits() {
  xrange = xmax - xmin;
  dx = xrange / static_cast<double>(nx - 1u);
  yrange = ymax - ymin;
  dy = yrange / static_cast<double>(ny - 1u);
  zrange = zmax - zmin;
}

void GridHeader::DeriveFromSpacing() {
  xrange = static_cast<double>(nx - 1u) * dx;
  xmax = xmin + xrange;
  yrange = static_cast<double>(ny - 1u) * dy;
  ymax = ymin + yrange;
  zrange = zmax - zmin;
}

}  // namespace crustdens
