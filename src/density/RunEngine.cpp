// The density run: checks, grid, files, the line loop and the totals. Reading a pair, computing
// its cell and writing its line are separate steps so that the cells can later be computed in
// batches apart from the reading and writing, which stay in input order.
#include "density/RunEngine.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <system_error>

#include "density/CellDensity.h"
#include "density/CellPairs.h"
#include "density/LineReader.h"
#include "density/OutputFile.h"
#include "density/SameFile.h"
#include "geometry/CellGeometry.h"
#include "geometry/GridTopography.h"
#include "gridimport/GridImport.h"

namespace crustdens {

namespace {

std::string Reason(int error) { return std::system_category().message(error); }

// Progress reports closer together than this are not worth a callback.
constexpr double kProgressStep = 0.001;

class DensityRun {
 public:
  DensityRun(const RunRequest& request, const RunCallbacks& callbacks)
      : request_(request), callbacks_(callbacks) {}

  RunReport Execute();

 private:
  bool UsesGrid() const { return request_.options.upperBoundary == UpperBoundary::EtopoGrid; }
  bool CheckPaths();
  bool LoadGrid();
  bool OpenFiles();
  void ReadCells();
  void WriteCell(const BoundaryRecord& boundary, const CellOutcome& cell);
  void CloseAll();
  void Summarise();

  void EndEarly(std::string message);
  bool CancelRequested() const {
    return callbacks_.cancel && callbacks_.cancel->load(std::memory_order_relaxed);
  }
  void Progress(RunPhase phase, double fraction);
  void ReadingProgress();
  bool InputFailed(const LineReader& reader, const std::string& path);

  const RunRequest& request_;
  const RunCallbacks& callbacks_;
  RunReport report_;
  const CellGeometry geometry_{kEarthRadius};
  std::unique_ptr<TGridImport> grid_;
  std::unique_ptr<GridTopography> topography_;
  OutputFile output_;
  LineReader boundaries_;
  LineReader densities_;
  double reportedFraction_ = 0.0;
  int gridMessages_ = 0;
};

void DensityRun::EndEarly(std::string message) {
  report_.outcome = RunOutcome::EndedEarly;
  Notify(callbacks_.messages, message);
  if (report_.endMessage.empty()) report_.endMessage = std::move(message);
}

void DensityRun::Progress(RunPhase phase, double fraction) {
  if (callbacks_.progress) callbacks_.progress(phase, fraction);
}

void DensityRun::ReadingProgress() {
  if (boundaries_.Size() == 0) return;
  const double fraction =
      static_cast<double>(boundaries_.BytesRead()) / static_cast<double>(boundaries_.Size());
  if (fraction - reportedFraction_ >= kProgressStep) {
    reportedFraction_ = fraction;
    Progress(RunPhase::ReadingCells, fraction);
  }
}

bool DensityRun::CheckPaths() {
  if (request_.boundariesPath.empty() || request_.densitiesPath.empty() || request_.outputPath.empty()) {
    EndEarly(messages::kPathsRequired);
    return false;
  }
  if (UsesGrid() && request_.gridPath.empty()) {
    EndEarly(messages::kGridPathRequired);
    return false;
  }
  // The output is created (emptied) before the inputs are read: it must not be one of them.
  const std::string& out = request_.outputPath;
  if (SameFile(out, request_.boundariesPath) || SameFile(out, request_.densitiesPath) ||
      (UsesGrid() && SameFile(out, request_.gridPath))) {
    EndEarly(fmt::format("{}: {}", messages::kOutputIsInput, out));
    return false;
  }
  return true;
}

bool DensityRun::LoadGrid() {
  Progress(RunPhase::LoadingGrid, 0.0);
  MessageSink sink = [this](std::string_view text) {
    ++gridMessages_;
    report_.endMessage = text;
    Notify(callbacks_.messages, text);
  };
  grid_ = std::make_unique<TGridImport>(
      std::move(sink), request_.availableMemory ? request_.availableMemory : AvailablePhysicalMemory);
  const bool loaded = grid_->LoadGrid(request_.gridPath);
  if (!loaded) {
    report_.outcome = RunOutcome::EndedEarly;
    // The readers say why they could not read a file they recognised; a file none of them
    // recognised would otherwise end the run without a word.
    if (gridMessages_ == 0) EndEarly(fmt::format("{} {}", messages::kGridNotRecognised, request_.gridPath));
    return false;
  }
  report_.endMessage.clear();
  if (!grid_->inMemory) {
    EndEarly(messages::kGridNotInMemory);
    return false;
  }
  topography_ = std::make_unique<GridTopography>(geometry_.Radius(), *grid_);
  Progress(RunPhase::LoadingGrid, 1.0);
  return true;
}

bool DensityRun::OpenFiles() {
  if (!output_.Open(request_.outputPath)) {
    EndEarly(messages::kCannotOpenOutput);
    return false;
  }
  output_.WriteHeader();
  for (auto [reader, path] :
       {std::pair{&boundaries_, &request_.boundariesPath}, std::pair{&densities_, &request_.densitiesPath}}) {
    if (!reader->Open(*path)) {
      EndEarly(fmt::format("{} \"{}\": {}", messages::kCannotOpenInput, *path, Reason(reader->Error())));
      return false;
    }
  }
  return true;
}

bool DensityRun::InputFailed(const LineReader& reader, const std::string& path) {
  if (reader.Error() == 0) return false;
  EndEarly(fmt::format("{} \"{}\": {}", messages::kCannotReadInput, path, Reason(reader.Error())));
  return true;
}

void DensityRun::WriteCell(const BoundaryRecord& boundary, const CellOutcome& cell) {
  cell.average.AddTo(report_.totals);
  if (!cell.result.accepted) return;
  output_.WriteCell(boundary.lon, boundary.lat, boundary.bound[1], cell.result.density);
  report_.totals.totalVolume += cell.result.volume;
  report_.totals.weightedSum += cell.result.volume * cell.result.density;
  ++report_.cellsWritten;
  if (callbacks_.cellWritten) callbacks_.cellWritten(boundary, cell.result);
}

void DensityRun::ReadCells() {
  const CellVolumes volumes{geometry_, topography_.get()};
  std::string boundariesLine;
  std::string densitiesLine;
  CellPair pair;
  Progress(RunPhase::ReadingCells, 0.0);
  while (!boundaries_.AtEnd()) {
    if (CancelRequested()) {
      report_.outcome = RunOutcome::Cancelled;
      return;
    }
    boundaries_.ReadLine(boundariesLine);
    densities_.ReadLine(densitiesLine);
    if (InputFailed(boundaries_, request_.boundariesPath) || InputFailed(densities_, request_.densitiesPath))
      return;
    const PairKind kind = ParsePair(boundariesLine, densitiesLine, request_.decimalSeparator, pair);
    if (kind == PairKind::Mismatch) {
      EndEarly(messages::kDifferentPosition);
      return;
    }
    if (kind == PairKind::Cell)
      WriteCell(pair.boundary, EvaluateCell(request_.options, pair.boundary, pair.density, volumes));
    if (output_.Error() != 0) return;  // reported when the file is closed
    ReadingProgress();
  }
  if (InputFailed(boundaries_, request_.boundariesPath)) return;
  report_.outcome = RunOutcome::Completed;
  Progress(RunPhase::ReadingCells, 1.0);
}

// The grid first, then the readers, then the output, whose close may still reveal a failed
// write: a run whose output is incomplete never counts as completed.
void DensityRun::CloseAll() {
  topography_.reset();
  grid_.reset();
  boundaries_.Close();
  densities_.Close();
  const bool wasOpen = output_.IsOpen();
  if (!output_.Close() && wasOpen) {
    EndEarly(
        fmt::format("{} {}: {}", messages::kCannotWriteOutput, request_.outputPath, Reason(output_.Error())));
  }
}

void DensityRun::Summarise() {
  if (report_.outcome != RunOutcome::Completed) return;
  const RunTotals& totals = report_.totals;
  if (totals.totalVolume > 0.0) {
    const double weighted = totals.weightedSum / totals.totalVolume;
    if (std::isfinite(weighted)) report_.weightedDensity = weighted;
  }
  if (request_.options.densityType == DensityType::Topo && totals.layerCount > 0.0) {
    const double average = totals.densitySum / totals.layerCount;
    if (std::isfinite(average)) report_.averageDensity = average;
  }
}

RunReport DensityRun::Execute() {
  if (CheckPaths() && (!UsesGrid() || LoadGrid())) {
    if (CancelRequested()) {
      report_.outcome = RunOutcome::Cancelled;
    } else if (OpenFiles()) {
      ReadCells();
    }
  }
  CloseAll();
  Summarise();
  return std::move(report_);
}

}  // namespace

RunReport RunDensity(const RunRequest& request, const RunCallbacks& callbacks) {
  return DensityRun(request, callbacks).Execute();
}

}  // namespace crustdens
