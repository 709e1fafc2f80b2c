// The result grid of a window run, with the window's choices in its history.
#include "app/ResultGridFile.h"

#include "base/StagedFile.h"
#include "density/LayerNames.h"
#include "output/OutputClash.h"

namespace crustdens::app {

namespace {

// What made the grid, so that the file can be traced back to its run.
std::string History(const RunRequest& request) {
  const bool onGrid = request.options.upperBoundary == UpperBoundary::ElevationGrid;
  std::string layers;
  for (int k = 0; k < kLayerCount; ++k) {
    if (!request.options.include[k]) continue;
    if (!layers.empty()) layers += ',';
    layers += kLayerNames[static_cast<std::size_t>(k)];
  }
  std::string text = "crustdens-gui: ";
  text += request.options.densityType == DensityType::Crust ? "crust density" : "topo density";
  text += onGrid ? "; upper boundary: elevation grid" : "; upper boundary: bottom of the water";
  text += "; layers: " + (layers.empty() ? std::string("none") : layers);
  if (request.options.column == ColumnTop::Surface)
    text += "; column: the grid's surface as the top of every layer";
  text += "; boundaries: " + request.boundariesPath + "; densities: " + request.densitiesPath;
  if (onGrid) text += "; grid: " + request.gridPath;
  return text;
}

}  // namespace

std::optional<std::string> ResultGridTargetProblem(const std::string& gridPath, const RunRequest& request) {
  const auto problem = ExtraOutputTargetProblem(gridPath, ResultGridFormatOf(gridPath).has_value(), request);
  if (!problem) return std::nullopt;
  switch (problem->kind) {
    case ExtraOutputProblem::Kind::RunFile:
    case ExtraOutputProblem::Kind::OtherOutput:
      return std::string(kResultGridIsRunFile) + ": " + problem->detail;
    case ExtraOutputProblem::Kind::FormatUnnamed:
      return "Cannot write result grid " + gridPath + ": the name must end in " + kResultGridExtensions;
    case ExtraOutputProblem::Kind::NotReplaceable:
      return "Cannot write result grid " + gridPath + ": " + problem->detail;
  }
  return std::nullopt;
}

ResultGridFile::ResultGridFile(std::string path, RunRequest request)
    : path_(std::move(path)), request_(std::move(request)), grid_(request_.options.cells) {}

void ResultGridFile::Attach(RunCallbacks& callbacks) { CollectWrittenCells(callbacks, grid_); }

bool ResultGridFile::Write(const MessageSink& sink) const {
  // The output file exists now: a path that names it in another spelling (through a link the
  // run has just filled) shows only here.
  if (const auto clash = RunFileAt(path_, request_)) {
    Notify(sink, std::string(kResultGridIsRunFile) + ": " + *clash);
    return false;
  }
  ResultGridText text;
  text.history = History(request_);
  return grid_.Write(path_, sink, text);
}

}  // namespace crustdens::app
