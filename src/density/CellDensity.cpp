// Cell density, in two steps: the cell's shape (its layer volumes, from the geometry and the grid)
// and the weighing of its densities over that shape, which applies the counting rules of
// CountedLayers. The order of every sum is kept as the layers are visited, so that results are
// reproducible to the last bit whichever way the cells are scheduled, and whether the densities
// are weighed in the run or later over the shapes it kept.
#include "density/CellDensity.h"

#include <algorithm>
#include <cmath>

#include "density/CountedLayers.h"
#include "density/SurfaceColumnShape.h"

namespace crustdens {

namespace {

bool UsesGrid(const RunOptions& options) { return options.upperBoundary == UpperBoundary::ElevationGrid; }

// Cuts a layer so that the thickness stacked from the top never exceeds the height of the
// bottom of the water.
double CutAtBottomOfWater(double stacked, double thickness, double bottomOfWater) {
  return stacked + thickness > bottomOfWater ? bottomOfWater - stacked : thickness;
}

// The water and ice weigh nothing when their switches are off.
void ClearSwitchedOff(const LayerFlags& include, std::array<double, kLayerCount>& rho) {
  if (!include[kIce]) rho[kIce] = 0.0;
  if (!include[kWater]) rho[kWater] = 0.0;
}

// Fills the figures of result (not its shape) from the sums over the counted layers.
void SetWeighted(double weightedSum, double countedVolume, CellResult& result) {
  result.accepted = false;
  result.volume = 0.0;
  result.density = 0.0;
  result.notFinite = false;
  if (!std::isfinite(weightedSum) || !std::isfinite(countedVolume)) {
    result.notFinite = true;
  } else if (countedVolume > 0.0) {
    result.density = weightedSum / countedVolume;
    result.notFinite = !std::isfinite(result.density);
    result.accepted = !result.notFinite;
    result.volume = countedVolume;
  }
}

}  // namespace

void PrepareDensities(const RunOptions& options, DensityRecord& density) {
  ClearSwitchedOff(options.include, density.rho);
}

int LiftInvertedBoundaries(BoundaryRecord& boundary) {
  int moved = 0;
  auto& bound = boundary.bound;
  for (int k = kIce + 1; k < kBoundaryCount; ++k) {
    if (bound[k] > bound[k - 1]) {
      bound[k] = bound[k - 1];
      ++moved;
    }
  }
  return moved;
}

LayerThickness PrepareCell(const RunOptions& options, BoundaryRecord& boundary, DensityRecord& density,
                           int* inverted) {
  PrepareDensities(options, density);
  if (boundary.bound[0] < boundary.bound[1]) boundary.bound[0] = boundary.bound[1];
  const int moved = LiftInvertedBoundaries(boundary);
  if (inverted) *inverted = moved;
  LayerThickness thickness;
  for (int k = 0; k < kLayerCount; ++k) thickness[k] = boundary.bound[k] - boundary.bound[k + 1];
  return thickness;
}

CellShape CrustCellShape(const RunOptions& options, const BoundaryRecord& boundary,
                         const LayerThickness& thickness, const CellVolumes& volumes) {
  const double lon = boundary.lon;
  const double lat = boundary.lat;
  const LayerFlags counted = CountedLayers(options);
  CellShape shape;
  for (int k = 0; k < kLayerCount; ++k) {
    if (!counted[k]) continue;
    // The grid surface replaces water, ice and the top of the upper sediments.
    shape.volume[k] = UsesGrid(options) && k == kUpperSediments
                          ? volumes.topography->TopographyVolume(lon, lat, boundary.bound[kMiddleSediments])
                          : volumes.geometry.CellLayerVolume(lon, lat, boundary.bound[k], thickness[k]);
  }
  return shape;
}

CellShape TopoCellShape(const RunOptions& options, const BoundaryRecord& boundary, LayerThickness& thickness,
                        const CellVolumes& volumes) {
  const double lon = boundary.lon;
  const double lat = boundary.lat;
  const auto& bound = boundary.bound;
  const double bottomOfWater = bound[1];
  const bool grid = UsesGrid(options);

  CellShape shape;
  shape.land = grid ? volumes.topography->CellHasLand(lon, lat) : bottomOfWater > 0.0;
  if (!shape.land) return shape;

  auto& v = shape.volume;
  // Cuts layer k and, when some of it is left above sea level, enters it in the plain average.
  auto cutAndAverage = [&](int k, double stacked) {
    thickness[k] = CutAtBottomOfWater(stacked, thickness[k], bottomOfWater);
    if (thickness[k] <= 0.0) {
      thickness[k] = 0.0;
    } else {
      shape.averaged[k] = true;
    }
  };

  double stacked = thickness[kWater];

  thickness[kIce] = CutAtBottomOfWater(stacked, thickness[kIce], bottomOfWater);
  if (thickness[kIce] < 0.0) thickness[kIce] = 0.0;
  stacked += thickness[kIce];
  if (!grid) v[kIce] = volumes.geometry.CellLayerVolume(lon, lat, bound[kIce], thickness[kIce]);

  cutAndAverage(kUpperSediments, stacked);
  stacked += thickness[kUpperSediments];
  if (grid) {
    const double level = bound[kMiddleSediments] >= 0.0 ? bound[kMiddleSediments] : 0.0;
    v[kUpperSediments] = volumes.topography->TopographyVolume(lon, lat, level);
  } else {
    v[kUpperSediments] =
        volumes.geometry.CellLayerVolume(lon, lat, bound[kUpperSediments], thickness[kUpperSediments]);
  }

  for (int k = kMiddleSediments; k <= kUpperCrust; ++k) {
    cutAndAverage(k, stacked);
    v[k] = volumes.geometry.CellLayerVolume(lon, lat, bound[k], thickness[k]);
    stacked += thickness[k];
  }
  return shape;
}

CellWeigher::CellWeigher(const RunOptions& options)
    : counted_(CountedLayers(options)),
      include_(options.include),
      crust_(options.densityType == DensityType::Crust),
      grid_(UsesGrid(options)),
      surface_(SurfaceColumn(options)) {}

void CellWeigher::Weigh(const CellShape& shape, std::span<const double, kLayerCount> densities,
                        CellOutcome& outcome) const {
  const double* rho[] = {densities.data()};
  WeighModels(shape, rho, std::span(&outcome, 1));
}

// The sums of every model run side by side, layer by layer: each model's sums keep the layer order
// of a single cell's, so that they are bit for bit the same, and the models' chains of additions
// overlap in the processor.
void CellWeigher::WeighModels(const CellShape& shape, std::span<const double* const> densities,
                              std::span<CellOutcome> outcomes) const {
  const std::size_t models = std::min(densities.size(), kMaxModels);
  std::array<std::array<double, kLayerCount>, kMaxModels> rho;
  for (std::size_t m = 0; m < models; ++m) {
    outcomes[m].average.count = 0;
    SetWeighted(0.0, 0.0, outcomes[m].result);
    std::copy_n(densities[m], kLayerCount, rho[m].begin());
    ClearSwitchedOff(include_, rho[m]);
    // A layer without volume weighs nothing, whatever its density: one the run does not count may
    // be given none (NaN) in densities weighed later.
    for (int k = 0; k < kLayerCount; ++k) {
      if (shape.volume[k] == 0.0 && !std::isfinite(rho[m][k])) rho[m][k] = 0.0;
    }
  }
  const auto& v = shape.volume;
  std::array<double, kMaxModels> weighted{}, countedVolume{};
  if (crust_) {
    double counted = 0.0;
    for (int k = 0; k < kLayerCount; ++k) {
      if (counted_[k]) counted += v[k];
    }
    for (int k = 0; k < kLayerCount; ++k) {
      for (std::size_t m = 0; m < models; ++m) weighted[m] += v[k] * rho[m][k];
    }
    for (std::size_t m = 0; m < models; ++m) SetWeighted(weighted[m], counted, outcomes[m].result);
    return;
  }
  if (!shape.land) return;
  if (surface_) return WeighSurfaceTopo(shape, models, rho, outcomes);
  for (int k = kIce; k <= kUpperCrust; ++k) {
    for (std::size_t m = 0; m < models; ++m) {
      if (counted_[k] && rho[m][k] > 0.0) countedVolume[m] += v[k];
      weighted[m] += v[k] * rho[m][k];
    }
  }
  for (std::size_t m = 0; m < models; ++m) {
    bool weighable = true;
    for (int k = kUpperSediments; k <= kUpperCrust && weighable; ++k) {
      if (shape.averaged[k]) outcomes[m].average.Add(rho[m][k]);
      // Topography without a sediment density to weigh it: the cell cannot be given a density,
      // and the layers under the sediments are not averaged either.
      weighable = !(k == kUpperSediments && grid_ && v[k] > 0.0 && rho[m][k] == 0.0);
    }
    if (weighable) SetWeighted(weighted[m], countedVolume[m], outcomes[m].result);
  }
}

// The surface column's topo cell: its counted layers with a positive density count, and one with
// volume but no positive density leaves the cell without a density (its relief is not weighed).
void CellWeigher::WeighSurfaceTopo(const CellShape& shape, std::size_t models,
                                   const std::array<std::array<double, kLayerCount>, kMaxModels>& rho,
                                   std::span<CellOutcome> outcomes) const {
  const auto& v = shape.volume;
  for (std::size_t m = 0; m < models; ++m) {
    double weighted = 0.0, countedVolume = 0.0;
    bool unweighed = false;
    for (int k = 0; k < kLayerCount; ++k) {
      if (shape.averaged[k]) outcomes[m].average.Add(rho[m][k]);
      if (!counted_[k]) continue;
      if (rho[m][k] > 0.0) {
        countedVolume += v[k];
      } else {
        unweighed |= v[k] > 0.0;
      }
    }
    for (int k = 0; k < kLayerCount; ++k) weighted += v[k] * rho[m][k];
    if (!unweighed) SetWeighted(weighted, countedVolume, outcomes[m].result);
  }
}

CellOutcome WeighCell(const RunOptions& options, const CellShape& shape, DensityRecord density) {
  CellOutcome outcome;
  CellWeigher(options).Weigh(shape, density.rho, outcome);
  outcome.result.shape = shape;
  return outcome;
}

CellResult CrustCellDensity(const RunOptions& options, const BoundaryRecord& boundary,
                            const DensityRecord& density, const LayerThickness& thickness,
                            const CellVolumes& volumes) {
  return WeighCell(options, CrustCellShape(options, boundary, thickness, volumes), density).result;
}

CellResult TopoCellDensity(const RunOptions& options, const BoundaryRecord& boundary,
                           const DensityRecord& density, LayerThickness& thickness,
                           const CellVolumes& volumes, AverageTerms& average) {
  const CellOutcome outcome =
      WeighCell(options, TopoCellShape(options, boundary, thickness, volumes), density);
  for (int i = 0; i < outcome.average.count; ++i) average.Add(outcome.average.rho[i]);
  return outcome.result;
}

CellResult TopoCellDensity(const RunOptions& options, const BoundaryRecord& boundary,
                           const DensityRecord& density, LayerThickness& thickness,
                           const CellVolumes& volumes, RunTotals& totals) {
  AverageTerms average;
  const CellResult result = TopoCellDensity(options, boundary, density, thickness, volumes, average);
  average.AddTo(totals);
  return result;
}

CellOutcome EvaluateCell(const RunOptions& options, BoundaryRecord boundary, DensityRecord density,
                         const CellVolumes& volumes) {
  int inverted = 0;
  LayerThickness thickness = PrepareCell(options, boundary, density, &inverted);
  const bool modelHoldsIce = thickness[kIce] > 0.0;
  const CellShape shape = SurfaceColumn(options) ? SurfaceColumnShape(options, boundary, thickness, volumes)
                          : options.densityType == DensityType::Crust
                              ? CrustCellShape(options, boundary, thickness, volumes)
                              : TopoCellShape(options, boundary, thickness, volumes);
  CellOutcome outcome = WeighCell(options, shape, density);
  outcome.layersInverted = inverted;
  // The model column's relief stands in for the water, the ice and the upper sediments together.
  outcome.iceAsRock = modelHoldsIce && UsesGrid(options) && !SurfaceColumn(options) &&
                      outcome.result.accepted && shape.volume[kUpperSediments] > 0.0;
  return outcome;
}

}  // namespace crustdens
