// The run's totals and summary (see RunTally.h).
#include "density/RunTally.h"

#include <cmath>

namespace crustdens {

bool TallyCell(const CellOutcome& cell, RunReport& report) {
  if (cell.result.notFinite) {
    ++report.cellsNotFinite;
    return false;
  }
  cell.average.AddTo(report.totals);
  if (!cell.result.accepted) return false;
  report.totals.totalVolume += cell.result.volume;
  report.totals.weightedSum += cell.result.volume * cell.result.density;
  ++report.cellsWritten;
  return true;
}

void SummariseTotals(RunReport& report, DensityType type) {
  const RunTotals& totals = report.totals;
  if (totals.totalVolume > 0.0) {
    const double weighted = totals.weightedSum / totals.totalVolume;
    if (std::isfinite(weighted)) report.weightedDensity = weighted;
  }
  if (type == DensityType::Topo && totals.layerCount > 0.0) {
    const double average = totals.densitySum / totals.layerCount;
    if (std::isfinite(average)) report.averageDensity = average;
  }
}

}  // namespace crustdens
