// The surface column's cell shape (see SurfaceColumnShape.h).
#include "density/SurfaceColumnShape.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "density/CountedLayers.h"

namespace crustdens {

namespace {

// The index of height h in levels (added there before).
std::size_t LevelIndex(const SurfaceLevels& levels, double h) {
  // Compares for exact equality, so h must be computed just as it was when added; a height not
  // among the levels gives count, which is no valid index.
  return static_cast<std::size_t>(std::find(levels.b.begin(), levels.b.begin() + levels.count, h) -
                                  levels.b.begin());
}

}  // namespace

CellShape SurfaceColumnShape(const RunOptions& options, const BoundaryRecord& boundary,
                             const LayerThickness& thickness, const CellVolumes& volumes) {
  const double lon = boundary.lon;
  const double lat = boundary.lat;
  const bool topo = options.densityType == DensityType::Topo;
  const LayerFlags counted = CountedLayers(options);
  // A topo run weighs only what lies above sea level.
  const auto height = [topo](double h) { return topo ? std::max(h, 0.0) : h; };

  CellShape shape;
  int first = -1;  // the uppermost counted layer present in the cell
  for (int k = 0; k < kLayerCount; ++k) {
    // Bounds of layers that are not counted are never tested, so a missing value there does not
    // mark the cell.
    if (!counted[k]) continue;
    if (!std::isfinite(boundary.bound[k]) || !std::isfinite(boundary.bound[k + 1])) {
      shape.volume[k] = std::numeric_limits<double>::quiet_NaN();
      return shape;
    }
    if (first < 0 && thickness[k] > 0.0) first = k;
  }
  // Comes after the test of the bounds, so a topo cell with a bad bound is marked even where it
  // has no land.
  if (topo && !volumes.topography->CellHasLand(lon, lat)) {
    shape.land = false;
    return shape;
  }
  // With no counted layer present, all volumes stay 0 and the grid is not asked for any.
  if (first < 0) return shape;

  SurfaceLevels levels;
  for (int k = first; k < kLayerCount; ++k) {
    if (!counted[k] || thickness[k] <= 0.0) continue;
    levels.Add(height(boundary.bound[k + 1]));
    // The uppermost layer's top is not needed, as its volume reaches up to the surface.
    if (k != first) levels.Add(height(boundary.bound[k]));
  }
  LevelVolumes below{};
  volumes.topography->SurfaceVolumes(lon, lat, levels, below);
  // Applies the same clamp as when the levels were added, which the exact search in LevelIndex
  // relies on.
  const auto tv = [&](double h) { return below[LevelIndex(levels, height(h))]; };
  for (int k = first; k < kLayerCount; ++k) {
    if (!counted[k] || thickness[k] <= 0.0) continue;
    // In a topo run a first layer from 500 down to -200 gets TV(0); the next, from -200 to -1000,
    // gets TV(0) - TV(0) = 0 and so stays out of the average.
    shape.volume[k] =
        k == first ? tv(boundary.bound[k + 1]) : tv(boundary.bound[k + 1]) - tv(boundary.bound[k]);
    shape.averaged[k] = topo && shape.volume[k] > 0.0;
  }
  return shape;
}

}  // namespace crustdens
