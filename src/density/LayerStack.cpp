// The stack of a cell's layers (see LayerStack.h). The model's boundaries are placed from the top
// of the column down, so that the layers under a grid-topped one hang from where its solved shell
// begins; the surface column's layers are all solved from the bottom of the deepest one up.
#include "density/LayerStack.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "density/CellDensity.h"
#include "density/CellMass.h"
#include "density/CountedLayers.h"
#include "geometry/CellArea.h"
#include "geometry/CellGeometry.h"

namespace crustdens {

namespace {

// A boundary placed where the layer above ended within this many metres meets it.
constexpr double kMeetingTolerance = 1e-6;

// The thicknesses of a topo cell of the model's column cut at the bottom of the water, as the
// topo cell's shape cuts them (TopoCellShape): the thickness stacked from the top never exceeds
// the height of the bottom of the water.
void CutAtBottomOfWater(const BoundaryRecord& boundary, LayerThickness& thickness) {
  const double bottomOfWater = boundary.bound[kIce];
  double stacked = thickness[kWater];
  for (int k = kIce; k <= kUpperCrust; ++k) {
    if (stacked + thickness[k] > bottomOfWater) thickness[k] = bottomOfWater - stacked;
    if (thickness[k] < 0.0 || (k != kIce && thickness[k] <= 0.0)) thickness[k] = 0.0;
    stacked += thickness[k];
  }
}

// The counted layers from the deepest up, each solved up from the top of the one under it, the
// deepest from base: the surface column, whose every layer is the grid's.
LayerStack SolvedFromBelow(const LayerFlags& counted, const CellShape& shape, double base, double omega) {
  LayerStack stack;
  double height = base;
  for (int k = kLayerCount - 1; k >= 0; --k) {
    if (!counted[k]) continue;
    stack[k].bottom = height;
    stack[k].top = ShellTop(kEarthRadius, omega, height, shape.volume[k]);
    height = stack[k].top;
  }
  return stack;
}

}  // namespace

double ShellTop(double radius, double omega, double bottom, double volume) {
  if (volume == 0.0) return bottom;
  const double outer = radius + bottom;
  // (outer + x)^3 = outer^3 (1 + u): x = outer ((1 + u)^(1/3) - 1), through log1p and expm1.
  const double u = 3.0 * volume / (omega * outer * outer * outer);
  return bottom + outer * std::expm1(std::log1p(u) / 3.0);
}

double ShellBottom(double radius, double omega, double top, double volume) {
  if (volume == 0.0) return top;
  const double outer = radius + top;
  const double u = 3.0 * volume / (omega * outer * outer * outer);
  if (u >= 1.0) return -radius;
  return top + outer * std::expm1(std::log1p(-u) / 3.0);
}

LayerStack CellLayerStack(const RunOptions& options, const BoundaryRecord& boundary, const CellShape& shape) {
  BoundaryRecord bounds = boundary;
  DensityRecord unused;
  LayerThickness thickness = PrepareCell(options, bounds, unused);
  const LayerFlags counted = CountedLayers(options);
  const double omega = CellSolidAngle(options.cells, boundary.lat);
  const bool topo = options.densityType == DensityType::Topo;
  const auto height = [topo](double h) { return topo ? std::max(h, 0.0) : h; };
  if (SurfaceColumn(options)) {
    // The bottom of the deepest counted layer present (of the uppermost counted one when none is).
    int deepest = -1;
    for (int k = 0; k < kLayerCount; ++k) {
      if (counted[k] && (deepest < 0 || thickness[k] > 0.0)) deepest = k;
    }
    if (deepest < 0) return LayerStack{};
    return SolvedFromBelow(counted, shape, height(bounds.bound[deepest + 1]), omega);
  }
  if (topo) CutAtBottomOfWater(bounds, thickness);

  LayerStack stack;
  // Where the layer above ended, while the layers placed follow one another.
  std::optional<double> above;
  const bool gridTop = options.upperBoundary == UpperBoundary::ElevationGrid && counted[kUpperSediments];
  for (int k = 0; k < kLayerCount; ++k) {
    if (!counted[k]) {
      above.reset();
      continue;
    }
    LayerBounds& layer = stack[k];
    if (gridTop && k == kUpperSediments) {
      // The grid's relief down to the top of the middle sediments (in a topo run, not below sea level).
      layer.bottom = height(bounds.bound[kMiddleSediments]);
      layer.top = ShellTop(kEarthRadius, omega, layer.bottom, shape.volume[k]);
      above = layer.bottom;
      continue;
    }
    const double ownTop = bounds.bound[k];
    const bool uncut = thickness[k] == bounds.bound[k] - bounds.bound[k + 1];
    const double ownBottom = uncut ? bounds.bound[k + 1] : bounds.bound[k] - thickness[k];
    layer.top = above.value_or(ownTop);
    if (thickness[k] == 0.0) {
      layer.bottom = layer.top;
    } else if (thickness[k] > 0.0 && std::fabs(layer.top - ownTop) <= kMeetingTolerance) {
      layer.bottom = ownBottom;
    } else {
      layer.bottom = ShellBottom(kEarthRadius, omega, layer.top, shape.volume[k]);
    }
    above = layer.bottom;
  }
  return stack;
}

std::array<double, kLayerCount> LayerDensities(const RunOptions& options, const DensityRecord& density) {
  DensityRecord prepared = density;
  PrepareDensities(options, prepared);
  const LayerFlags counted = CountedLayers(options);
  std::array<double, kLayerCount> rho;
  for (int k = 0; k < kLayerCount; ++k)
    rho[k] =
        counted[k] ? prepared.rho[k] * kKilogramsPerCubicMetre : std::numeric_limits<double>::quiet_NaN();
  return rho;
}

}  // namespace crustdens
