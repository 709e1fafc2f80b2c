// The shape of a cell whose column has the grid's surface as its top: every counted layer keeps
// its part below the surface, and the uppermost one present in the cell also takes the relief
// above its top. With TV(h) the volume between height h and the surface where it lies above h,
// a layer from t down to b has TV(b) - TV(t), the uppermost present one TV(b). A topo run takes
// every height at sea level at least, so that only the masses above sea level count.
#pragma once

#include "density/CellDensity.h"

namespace crustdens {

// The shape of the counted layers (CountedLayers) of the cell from its surface down, all of their
// heights asked of the grid at once. A topo cell needs land; its layers with some volume enter
// the plain average. The weighing (CellWeigher) leaves a topo cell without a density where a
// layer with volume has none, as the relief is then not weighed. A counted layer whose bounds
// are not finite numbers gets a volume that is not one either, which marks the cell.
CellShape SurfaceColumnShape(const RunOptions& options, const BoundaryRecord& boundary,
                             const LayerThickness& thickness, const CellVolumes& volumes);

}  // namespace crustdens
