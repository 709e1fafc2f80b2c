// How a run adds its cells up, cell by cell in input order: the one home of the summary, shared by
// the run and by densities weighed later over the cells a run kept.
#pragma once

#include "density/CellDensity.h"
#include "density/RunEngine.h"

namespace crustdens {

// Adds a computed cell to the report: a cell whose volume or density is not finite is only
// counted; any other adds its terms of the plain average and, when accepted, is written (true):
// its volume and weighted density go to the totals.
inline bool TallyCell(const CellOutcome& cell, RunReport& report) {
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

// The weighted density (and, in a topo run, the plain average) of a completed run from its
// totals; left empty where the quotient is undefined.
void SummariseTotals(RunReport& report, DensityType type);

}  // namespace crustdens
