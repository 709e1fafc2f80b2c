// A written cell's counted layers as a stack of spherical shells over its rectangle, the bodies a
// gravity code models a column by (tesseroids: longitude, latitude and radius bounds, one density
// each). Heights are in metres above the sphere of the run's radius (radius = R + height).
//
// A layer whose volume the model's boundaries bound keeps them (after the cut at the bottom of the
// water of a topo run). Where the grid sets a layer's top (the upper sediments of the model's
// column with the grid, every layer of the surface column), the top is solved so that the shell
// over the cell holds the layer's computed volume: (R + top)^3 = (R + bottom)^3 + 3 V / omega,
// omega the cell's solid angle. Layers that follow one another in the model are stacked without
// gap or overlap: where a layer's own boundary does not meet the one above it (an inverted
// boundary), its bottom is solved down from where the layer above ends, so that it keeps its
// volume. The shells' volumes are those of true spherical shells, while the model's layer volumes
// are of two flat triangles a cell (about 1.3e-4 smaller for 1-degree cells, 5e-4 for 2-degree
// cells): the shells of the model's own boundaries hold that much more.
#pragma once

#include <array>
#include <limits>

#include "density/Records.h"
#include "density/RunTypes.h"

namespace crustdens {

struct LayerBounds {
  double bottom = std::numeric_limits<double>::quiet_NaN();
  double top = std::numeric_limits<double>::quiet_NaN();
};

// By layer; NaN bounds for a layer the run does not count.
using LayerStack = std::array<LayerBounds, kLayerCount>;

// The top of the shell from `bottom` over a cell of solid angle omega (sr) that holds `volume` m3
// on the sphere of `radius`, formed without cancellation for thin shells.
double ShellTop(double radius, double omega, double bottom, double volume);
// The bottom of the shell down from `top` that holds `volume`; at most the sphere's centre.
double ShellBottom(double radius, double omega, double top, double volume);

// The stack of the counted layers (CountedLayers) of a written cell, from its records as read and
// the shape the run weighed over it.
LayerStack CellLayerStack(const RunOptions& options, const BoundaryRecord& boundary, const CellShape& shape);

// The densities in kg/m3 of the counted layers as the cell was weighed (the water's and the
// ice's 0 when switched off); NaN for a layer the run does not count.
std::array<double, kLayerCount> LayerDensities(const RunOptions& options, const DensityRecord& density);

}  // namespace crustdens
