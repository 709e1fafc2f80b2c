// The ensemble of density models over a run's cell shapes (see DensityEnsemble.h).
#include "density/DensityEnsemble.h"

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "density/CellDensity.h"
#include "density/RunTally.h"

namespace crustdens {

RunReport WeighShapes(const RunOptions& options, std::span<const CellShape> shapes,
                      std::span<const double> rho, const WeighedCells& out) {
  RunReport report;
  constexpr double kNotWritten = std::numeric_limits<double>::quiet_NaN();
  const CellWeigher weigher(options);
  CellOutcome cell;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    weigher.Weigh(shapes[i], rho.subspan(i * kLayerCount).first<kLayerCount>(), cell);
    const bool written = TallyCell(cell, report);
    out.density[i] = written ? cell.result.density : kNotWritten;
    out.volume[i] = written ? cell.result.volume : kNotWritten;
  }
  report.outcome = RunOutcome::Completed;
  SummariseTotals(report, options.densityType);
  return report;
}

std::vector<RunReport> WeighEnsemble(const RunOptions& options, std::span<const CellShape> shapes,
                                     std::span<const double> rho, std::size_t models,
                                     std::span<double> density, std::span<double> volume, int threads) {
  std::vector<RunReport> reports(models);
  const std::size_t cells = shapes.size();
  const int team = threads > 0 ? std::min(threads, kMaxRunThreads) : omp_get_max_threads();
  const auto count = static_cast<std::int64_t>(models);
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1)
  for (std::int64_t m = 0; m < count; ++m) {
    const auto model = static_cast<std::size_t>(m);
    reports[model] =
        WeighShapes(options, shapes, rho.subspan(model * cells * kLayerCount, cells * kLayerCount),
                    {density.subspan(model * cells, cells), volume.subspan(model * cells, cells)});
  }
  return reports;
}

}  // namespace crustdens
