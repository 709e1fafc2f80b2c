// The run's summary fields (see RunSummary.h).
#include "density/RunSummary.h"

#include "density/CountedLayers.h"

namespace crustdens {

std::vector<SummaryField> RunSummary(const RunReport& report, const RunOptions& options) {
  return {
      {"weighted_density", report.weightedDensity},
      {"average_density", report.averageDensity},
      {"cells_written", report.cellsWritten},
      {"total_volume_m3", report.totals.totalVolume},
      {"pairs_skipped", report.pairsSkipped},
      {"cells_outside_grid", report.cellsOutsideGrid},
      {"cells_not_finite", report.cellsNotFinite},
      {"layers", LayerNameList(CountedLayers(options))},
      {"cell_size", options.cells.Size()},
      {"column", std::string(options.column == ColumnTop::Surface ? "surface" : "model")},
      {"layers_inverted", report.layersInverted},
      {"cells_ice_as_rock", report.cellsIceAsRock},
  };
}

std::vector<std::string> RunSummaryKeys() {
  std::vector<std::string> keys;
  for (const SummaryField& field : RunSummary(RunReport{}, RunOptions{})) keys.emplace_back(field.key);
  return keys;
}

}  // namespace crustdens
