// The ensemble of density models over a run's cell shapes (see DensityEnsemble.h). The models are
// weighed in groups, cell by cell: a cell's shape is read once for every model of the group, and
// the models' sums, apart from each other, proceed side by side; each model still adds its cells
// up in their order.
#include "density/DensityEnsemble.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "density/CellDensity.h"
#include "density/RunTally.h"

namespace crustdens {

namespace {

// Models weighed together over each block.
constexpr std::size_t kGroupModels = CellWeigher::kMaxModels;
// How far ahead of the cell being weighed its models' densities are fetched.
constexpr std::size_t kPrefetchCells = 32;

// Where model m's densities and cells lie in the ensemble's arrays.
struct Ensemble {
  std::span<const CellShape> shapes;
  std::span<const double> rho;  // models x cells x 9
  std::span<double> density;    // models x cells
  std::span<double> volume;

  std::size_t Cells() const { return shapes.size(); }
  std::span<const double, kLayerCount> Rho(std::size_t m, std::size_t i) const {
    return rho.subspan((m * Cells() + i) * kLayerCount).first<kLayerCount>();
  }
};

// Cell i of model m, weighed, added to its report as the run adds it; its density and volume
// stored.
inline void Store(const CellOutcome& cell, const Ensemble& ensemble, std::size_t m, std::size_t i,
                  RunReport& report) {
  constexpr double kNotWritten = std::numeric_limits<double>::quiet_NaN();
  const bool written = TallyCell(cell, report);
  const std::size_t at = m * ensemble.Cells() + i;
  ensemble.density[at] = written ? cell.result.density : kNotWritten;
  if (!ensemble.volume.empty()) ensemble.volume[at] = written ? cell.result.volume : kNotWritten;
}

void Complete(RunReport& report, DensityType type) {
  report.outcome = RunOutcome::Completed;
  SummariseTotals(report, type);
}

}  // namespace

RunReport WeighShapes(const RunOptions& options, std::span<const CellShape> shapes,
                      std::span<const double> rho, const WeighedCells& out) {
  RunReport report;
  const CellWeigher weigher(options);
  const Ensemble one{shapes, rho, out.density, out.volume};
  CellOutcome cell;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    weigher.Weigh(shapes[i], one.Rho(0, i), cell);
    Store(cell, one, 0, i, report);
  }
  Complete(report, options.densityType);
  return report;
}

std::vector<RunReport> WeighEnsemble(const RunOptions& options, std::span<const CellShape> shapes,
                                     std::span<const double> rho, std::size_t models,
                                     std::span<double> density, std::span<double> volume, int threads) {
  std::vector<RunReport> reports(models);
  const CellWeigher weigher(options);
  const Ensemble ensemble{shapes, rho, density, volume};
  const std::size_t cells = shapes.size();
  const int team = threads > 0 ? std::min(threads, kMaxRunThreads) : omp_get_max_threads();
  const auto groups = static_cast<std::int64_t>((models + kGroupModels - 1) / kGroupModels);
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1)
  for (std::int64_t g = 0; g < groups; ++g) {
    const std::size_t first = static_cast<std::size_t>(g) * kGroupModels;
    const std::size_t last = std::min(models, first + kGroupModels);
    // A cell is weighed for every model of the group at once; each model adds its cells up in
    // their order.
    std::array<CellOutcome, kGroupModels> outcomes;
    std::array<const double*, kGroupModels> rho{};
    const std::size_t count = last - first;
    for (std::size_t i = 0; i < cells; ++i) {
      for (std::size_t m = first; m < last; ++m) {
        rho[m - first] = ensemble.Rho(m, i).data();
        // Each model's densities are a stream of their own, more than the processor follows.
        if (i + kPrefetchCells < cells) {
          const double* ahead = ensemble.Rho(m, i + kPrefetchCells).data();
          __builtin_prefetch(ahead);
          __builtin_prefetch(ahead + kLayerCount - 1);  // nine densities may span two cache lines
        }
      }
      weigher.WeighModels(shapes[i], std::span(rho.data(), count), std::span(outcomes.data(), count));
      for (std::size_t m = first; m < last; ++m) Store(outcomes[m - first], ensemble, m, i, reports[m]);
    }
    for (std::size_t m = first; m < last; ++m) Complete(reports[m], options.densityType);
  }
  return reports;
}

}  // namespace crustdens
