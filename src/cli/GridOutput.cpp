// The result grid of a command-line run, with the command that made it in its history.
#include "cli/GridOutput.h"

#include <fmt/format.h>

#include "output/OutputClash.h"

namespace crustdens::cli {

void GridOutput::Attach(RunCallbacks& callbacks) {
  if (path_.empty()) return;
  // Another collector (the map) may already listen: both get every cell.
  callbacks.cellWritten = [this, previous = std::move(callbacks.cellWritten)](const BoundaryRecord& cell,
                                                                              const CellResult& result) {
    if (previous) previous(cell, result);
    grid_.Add(cell.lon, cell.lat, result.density, result.shape.volume);
  };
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
  const bool crust = request.options.densityType == DensityType::Crust;
  const bool onGrid = request.options.upperBoundary == UpperBoundary::ElevationGrid;
  ResultGridText text;
  const CellGrid& cells = request.options.cells;
  text.history = fmt::format(
      "crustdens run --type {} --upper {}{} --boundaries {} --densities {}{}", crust ? "crust" : "topo",
      onGrid ? "grid" : "water",
      cells == CellGrid{} ? std::string() : fmt::format(" --cell-size {}", cells.Size()),
      request.boundariesPath, request.densitiesPath, onGrid ? " --grid " + request.gridPath : std::string());
  return grid_.Write(path_, sink, text, cancel);
}

}  // namespace crustdens::cli
