// Cell density. The order of every sum is kept as the layers are visited, so that results are
// reproducible to the last bit whichever way the cells are scheduled.
#include "density/CellDensity.h"

#include <cmath>

#include "density/CountedLayers.h"
#include "density/SurfaceColumnDensity.h"

namespace crustdens {

namespace {

bool UsesGrid(const RunOptions& options) { return options.upperBoundary == UpperBoundary::ElevationGrid; }

// Cuts a layer so that the thickness stacked from the top never exceeds the height of the
// bottom of the water.
double CutAtBottomOfWater(double stacked, double thickness, double bottomOfWater) {
  return stacked + thickness > bottomOfWater ? bottomOfWater - stacked : thickness;
}

}  // namespace

CellResult WeightedResult(double weightedSum, double countedVolume) {
  CellResult result;
  if (!std::isfinite(weightedSum) || !std::isfinite(countedVolume)) {
    result.notFinite = true;
  } else if (countedVolume > 0.0) {
    result.density = weightedSum / countedVolume;
    result.notFinite = !std::isfinite(result.density);
    result.accepted = !result.notFinite;
    result.volume = countedVolume;
  }
  return result;
}

LayerThickness PrepareCell(const RunOptions& options, BoundaryRecord& boundary, DensityRecord& density) {
  if (!options.include[kIce]) density.rho[kIce] = 0.0;
  if (!options.include[kWater]) density.rho[kWater] = 0.0;
  if (boundary.bound[0] < boundary.bound[1]) boundary.bound[0] = boundary.bound[1];
  LayerThickness thickness;
  for (int k = 0; k < kLayerCount; ++k) thickness[k] = boundary.bound[k] - boundary.bound[k + 1];
  return thickness;
}

CellResult CrustCellDensity(const RunOptions& options, const BoundaryRecord& boundary,
                            const DensityRecord& density, const LayerThickness& thickness,
                            const CellVolumes& volumes) {
  const double lon = boundary.lon;
  const double lat = boundary.lat;
  std::array<double, kLayerCount> v{};
  double counted = 0.0;
  auto layer = [&](int k) {
    v[k] = volumes.geometry.CellLayerVolume(lon, lat, boundary.bound[k], thickness[k]);
    counted += v[k];
  };

  if (UsesGrid(options)) {
    // The grid surface replaces water, ice and the top of the upper sediments.
    if (options.include[kUpperSediments]) {
      v[kUpperSediments] = volumes.topography->TopographyVolume(lon, lat, boundary.bound[kMiddleSediments]);
      counted += v[kUpperSediments];
    }
  } else {
    for (int k = kWater; k <= kUpperSediments; ++k) {
      if (options.include[k]) layer(k);
    }
  }
  for (int k = kMiddleSediments; k <= kUnderMoho; ++k) {
    if (options.include[k]) layer(k);
  }

  double weighted = 0.0;
  for (int k = 0; k < kLayerCount; ++k) weighted += v[k] * density.rho[k];
  return WeightedResult(weighted, counted);
}

CellResult TopoCellDensity(const RunOptions& options, const BoundaryRecord& boundary,
                           const DensityRecord& density, LayerThickness& thickness,
                           const CellVolumes& volumes, AverageTerms& average) {
  const double lon = boundary.lon;
  const double lat = boundary.lat;
  const auto& bound = boundary.bound;
  const auto& rho = density.rho;
  const double bottomOfWater = bound[1];
  const bool grid = UsesGrid(options);

  const bool land = grid ? volumes.topography->CellHasLand(lon, lat) : bottomOfWater > 0.0;
  if (!land) return {};

  std::array<double, kLayerCount> v{};
  double counted = 0.0;
  auto count = [&](int k) {
    if (rho[k] > 0.0) counted += v[k];
  };
  // Cuts layer k and, when some of it is left above sea level, enters it in the plain average.
  auto cutAndAverage = [&](int k, double stacked) {
    thickness[k] = CutAtBottomOfWater(stacked, thickness[k], bottomOfWater);
    if (thickness[k] <= 0.0) {
      thickness[k] = 0.0;
    } else {
      average.Add(rho[k]);
    }
  };

  double stacked = thickness[kWater];

  thickness[kIce] = CutAtBottomOfWater(stacked, thickness[kIce], bottomOfWater);
  if (thickness[kIce] < 0.0) thickness[kIce] = 0.0;
  stacked += thickness[kIce];
  if (!grid) {
    v[kIce] = volumes.geometry.CellLayerVolume(lon, lat, bound[kIce], thickness[kIce]);
    count(kIce);
  }

  cutAndAverage(kUpperSediments, stacked);
  stacked += thickness[kUpperSediments];
  if (grid) {
    const double level = bound[kMiddleSediments] >= 0.0 ? bound[kMiddleSediments] : 0.0;
    v[kUpperSediments] = volumes.topography->TopographyVolume(lon, lat, level);
    count(kUpperSediments);
    // Topography without a sediment density to weigh it: the cell cannot be given a density.
    if (v[kUpperSediments] > 0.0 && rho[kUpperSediments] == 0.0) return {};
  } else {
    v[kUpperSediments] =
        volumes.geometry.CellLayerVolume(lon, lat, bound[kUpperSediments], thickness[kUpperSediments]);
    count(kUpperSediments);
  }

  for (int k = kMiddleSediments; k <= kUpperCrust; ++k) {
    cutAndAverage(k, stacked);
    v[k] = volumes.geometry.CellLayerVolume(lon, lat, bound[k], thickness[k]);
    count(k);
    stacked += thickness[k];
  }

  double weighted = 0.0;
  for (int k = kIce; k <= kUpperCrust; ++k) weighted += v[k] * rho[k];
  return WeightedResult(weighted, counted);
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
  CellOutcome outcome;
  LayerThickness thickness = PrepareCell(options, boundary, density);
  if (SurfaceColumn(options)) {
    outcome.result = SurfaceColumnDensity(options, boundary, density, thickness, volumes, outcome.average);
  } else if (options.densityType == DensityType::Crust) {
    outcome.result = CrustCellDensity(options, boundary, density, thickness, volumes);
  } else {
    outcome.result = TopoCellDensity(options, boundary, density, thickness, volumes, outcome.average);
  }
  return outcome;
}

}  // namespace crustdens
