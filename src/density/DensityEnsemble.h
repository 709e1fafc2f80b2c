// Density models weighed over the cells a run kept: the cells' shapes (their layer volumes) are
// computed once by the run, and any number of sets of densities are then weighed over them by the
// run's own rules (WeighCell, TallyCell), without the geometry or the grid.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "density/RunEngine.h"
#include "density/RunTypes.h"

namespace crustdens {

// Where one model's cells go: density[i] and volume[i] of shape i, NaN where the cell is not
// written (not accepted, or not finite).
struct WeighedCells {
  std::span<double> density;
  std::span<double> volume;
};

// Weighs one set of densities (nine per shape, in the shapes' order) over the shapes, cell by cell
// in that order as a run adds its cells. The report is that of a completed run over these cells:
// totals, cells written and not finite, and the summary.
RunReport WeighShapes(const RunOptions& options, std::span<const CellShape> shapes,
                      std::span<const double> rho, const WeighedCells& out);

// WeighShapes for `models` sets of densities: rho holds models x shapes x 9 values, density and
// volume models x shapes; an empty volume is not filled (where the cells' volumes are the run's,
// CountedVolumeDependsOnDensities). The models are shared among `threads` threads (0: all cores); each
// model's sums run in the shapes' order, so the outcome does not depend on the threads.
std::vector<RunReport> WeighEnsemble(const RunOptions& options, std::span<const CellShape> shapes,
                                     std::span<const double> rho, std::size_t models,
                                     std::span<double> density, std::span<double> volume, int threads);

}  // namespace crustdens
