// The run's totals and summary (see RunTally.h).
#include "density/RunTally.h"

#include <cmath>

namespace crustdens {

void SummariseTotals(RunReport& report, DensityType type) {
  const RunTotals& totals = report.totals;
  // With no volume the density stays empty instead of becoming 0/0.
  if (totals.totalVolume > 0.0) {
    const double weighted = totals.weightedSum / totals.totalVolume;
    // Sums that overflowed can give an infinite or NaN quotient, which is left out too.
    if (std::isfinite(weighted)) report.weightedDensity = weighted;
  }
  if (type == DensityType::Topo && totals.layerCount > 0.0) {
    const double average = totals.densitySum / totals.layerCount;
    if (std::isfinite(average)) report.averageDensity = average;
  }
}

}  // namespace crustdens
