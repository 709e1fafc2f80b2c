// The run's summary fields (see RunSummary.h).
#include "density/RunSummary.h"

#include "density/CellMass.h"
#include "density/CountedLayers.h"

namespace crustdens {

// The order of this list is also the order of RunSummaryKeys. Each value's type picks the
// alternative of SummaryValue, so an undefined density stays in the list as an empty optional
// instead of dropping its key.
std::vector<SummaryField> RunSummary(const RunReport& report, const RunOptions& options) {
  return {
      {"weighted_density", report.weightedDensity},
      {"average_density", report.averageDensity},
      {"cells_written", report.cellsWritten},
      {"total_volume_m3", report.totals.totalVolume},
      // kg: the densities' g/cm3 times the volumes' m3, times 1000.
      {"total_mass", TotalMass(report.totals)},
      {"pairs_skipped", report.pairsSkipped},
      {"cells_outside_grid", report.cellsOutsideGrid},
      {"cells_not_finite", report.cellsNotFinite},
      {"layers", LayerNameList(CountedLayers(options))},
      {"cell_size", options.cells.Size()},
      {"column", std::string(options.column == ColumnTop::Surface ? "surface" : "model")},
      {"layers_inverted", report.layersInverted},
      {"cells_ice_as_rock", report.cellsIceAsRock},
      {"cells_outside_region", report.cellsOutsideRegion},
  };
}

std::vector<std::string> RunSummaryKeys() {
  std::vector<std::string> keys;
  // The keys do not depend on the report or the options, so a default pair yields the full list
  // and a field added to RunSummary appears here without a second edit.
  for (const SummaryField& field : RunSummary(RunReport{}, RunOptions{})) keys.emplace_back(field.key);
  return keys;
}

}  // namespace crustdens
