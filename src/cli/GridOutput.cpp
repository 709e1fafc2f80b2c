// The result grid of a command-line run, with the command that made it in its history.
#include "cli/GridOutput.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "density/CountedLayers.h"
#include "output/OutputClash.h"

namespace crustdens::cli {

void GridOutput::Attach(RunCallbacks& callbacks) {
  if (path_.empty()) return;
  CollectWrittenCells(callbacks, grid_);
}

std::string RunHistory(const RunRequest& request) {
  const bool crust = request.options.densityType == DensityType::Crust;
  const bool onGrid = request.options.upperBoundary == UpperBoundary::ElevationGrid;
  const CellGrid& cells = request.options.cells;
  // The options that change the numbers, so that the command gives the grid again.
  std::string choices;
  if (cells != CellGrid{}) choices += fmt::format(" --cell-size {}", cells.Size());
  if (request.options.include != RunOptions{}.include) {
    choices += fmt::format(" --layers {}", fmt::join(LayerNameList(request.options.include), ","));
  }
  if (request.options.column == ColumnTop::Surface) choices += " --column surface";
  return fmt::format("crustdens run --type {} --upper {}{} --boundaries {} --densities {}{}",
                     crust ? "crust" : "topo", onGrid ? "grid" : "water", choices, request.boundariesPath,
                     request.densitiesPath, onGrid ? " --grid " + request.gridPath : std::string());
}

bool GridOutput::Write(const RunRequest& request, const MessageSink& sink,
                       const std::atomic<bool>* cancel) const {
  if (path_.empty()) return true;
  // The text output exists now: a path that names it in another spelling shows only here.
  if (const auto clash = RunFileAt(path_, request)) {
    Notify(sink, fmt::format("--grid-output {} names {}; no result grid was written", path_, *clash));
    return false;
  }
  if (grid_.OffGlobeCount() > 0) Notify(sink, OffGlobeText(grid_.OffGlobeCount(), "result grid"));
  ResultGridText text;
  text.history = RunHistory(request);
  return grid_.Write(path_, sink, text, cancel);
}

}  // namespace crustdens::cli
