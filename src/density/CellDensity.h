// The density of one cell: the layer thicknesses from its boundaries, then the volume-weighted
// density of the whole column (Crust) or of the topographic masses above sea level (Topo).
#pragma once

#include <array>
#include <span>

#include "density/Records.h"
#include "density/RunTypes.h"
#include "geometry/CellGeometry.h"
#include "geometry/GridTopography.h"

namespace crustdens {

using LayerThickness = std::array<double, kLayerCount>;

// Where a cell's volumes come from: the layer volumes on the sphere and, when the grid is the
// upper boundary, the grid's topography (required then, unused otherwise).
struct CellVolumes {
  const CellGeometry& geometry;
  const TopographySource* topography = nullptr;
};

// The layer densities a Topo cell adds to the plain average, in the order it adds them, so that
// cells computed apart can be added to the run's totals later in input order, bit for bit as if
// added one by one.
struct AverageTerms {
  // Only the ice, the sediment layers and the upper crust ever add.
  std::array<double, 5> rho{};
  int count = 0;

  void Add(double density) { rho[count++] = density; }
  void AddTo(RunTotals& totals) const {
    for (int i = 0; i < count; ++i) {
      totals.densitySum += rho[i];
      totals.layerCount += 1.0;
    }
  }
};

struct CellOutcome {
  CellResult result;
  AverageTerms average;
  // Boundaries of the cell that lay above the boundary before them, taken at that one's height
  // (LiftInvertedBoundaries).
  int layersInverted = 0;
  // The model column weighed the grid's relief over this cell, whose model holds ice, as rock:
  // the ice was not counted as ice.
  bool iceAsRock = false;
};

// Clears the densities of the water and ice when their switches are off.
void PrepareDensities(const RunOptions& options, DensityRecord& density);

// Takes every boundary below the bottom of the water that lies above the boundary before it at
// that boundary's height: the layer it closes is empty and the next one starts where the one above
// ended, so that no depth range counts twice. Returns how many boundaries were moved.
int LiftInvertedBoundaries(BoundaryRecord& boundary);

// PrepareDensities, then lifts a top of the water that lies below its bottom, empties inverted
// layers (LiftInvertedBoundaries, their number in *inverted when given), and gives the nine layer
// thicknesses.
LayerThickness PrepareCell(const RunOptions& options, BoundaryRecord& boundary, DensityRecord& density,
                           int* inverted = nullptr);

// The volumes of the layers a crust run counts (CountedLayers), from the upper boundary down.
CellShape CrustCellShape(const RunOptions& options, const BoundaryRecord& boundary,
                         const LayerThickness& thickness, const CellVolumes& volumes);

// Whether the cell has land and, if so, the volumes of the ice, sediments and upper crust above
// sea level and the layers of the plain average. thickness is clipped in place.
CellShape TopoCellShape(const RunOptions& options, const BoundaryRecord& boundary, LayerThickness& thickness,
                        const CellVolumes& volumes);

// The switched-on layers of the whole column, from the upper boundary down.
CellResult CrustCellDensity(const RunOptions& options, const BoundaryRecord& boundary,
                            const DensityRecord& density, const LayerThickness& thickness,
                            const CellVolumes& volumes);

// The ice, sediments and upper crust above sea level, in cells with land. thickness is clipped
// in place; the counted layer densities go to average, whether or not the cell is accepted.
CellResult TopoCellDensity(const RunOptions& options, const BoundaryRecord& boundary,
                           const DensityRecord& density, LayerThickness& thickness,
                           const CellVolumes& volumes, AverageTerms& average);
// The same, adding the counted layer densities straight to the run's totals.
CellResult TopoCellDensity(const RunOptions& options, const BoundaryRecord& boundary,
                           const DensityRecord& density, LayerThickness& thickness,
                           const CellVolumes& volumes, RunTotals& totals);

// The densities weighed over a cell's shape by the counting rules of the run's type: a crust cell
// counts the layers of CountedLayers; a topo cell with land counts those of them whose density is
// positive, and gets no density when the grid's relief has no upper-sediment density to weigh it.
// The result's shape is `shape`.
CellOutcome WeighCell(const RunOptions& options, const CellShape& shape, DensityRecord density);

// WeighCell for many cells of one run: the rules of its options are worked out once, and the
// outcome's figures are filled in place (its shape is not touched).
class CellWeigher {
 public:
  explicit CellWeigher(const RunOptions& options);
  void Weigh(const CellShape& shape, std::span<const double, kLayerCount> rho, CellOutcome& outcome) const;
  // The same for up to kMaxModels sets of densities over one cell at once: rho[m] points to the
  // nine densities of model m, whose outcome is outcomes[m].
  static constexpr std::size_t kMaxModels = 8;
  void WeighModels(const CellShape& shape, std::span<const double* const> rho,
                   std::span<CellOutcome> outcomes) const;

 private:
  void WeighSurfaceTopo(const CellShape& shape, std::size_t models,
                        const std::array<std::array<double, kLayerCount>, kMaxModels>& rho,
                        std::span<CellOutcome> outcomes) const;

  LayerFlags counted_;
  LayerFlags include_;
  bool crust_, grid_, surface_;
};

// PrepareCell, the cell's shape and its densities weighed over it, on copies of the records. Touches nothing
// shared, so cells can be evaluated apart from the reading and the writing.
CellOutcome EvaluateCell(const RunOptions& options, BoundaryRecord boundary, DensityRecord density,
                         const CellVolumes& volumes);

}  // namespace crustdens
