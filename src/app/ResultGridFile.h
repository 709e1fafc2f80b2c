// The window's optional result grid: the cells it collects beside the map while the run writes
// them, and the grid file (netCDF, GeoTIFF or Surfer 7, by its name) written after a run that
// completed (unless its path turns out to name one of the run's files).
#pragma once

#include <optional>
#include <string>

#include "density/RunEngine.h"
#include "output/ResultGrid.h"

namespace crustdens::app {

// Shown as "<kResultGridIsRunFile>: <the run's file>"; the grid would replace that file.
inline constexpr const char* kResultGridIsRunFile =
    "Result grid file must not be one of the files the run reads or writes";

// Why the result grid of the run of request cannot be written at gridPath, as a message: one of
// the run's files, a name without a grid format's extension, or a target that cannot be replaced
// (the rule of ExtraOutputTargetProblem). Empty when it can.
std::optional<std::string> ResultGridTargetProblem(const std::string& gridPath, const RunRequest& request);

class ResultGridFile {
 public:
  ResultGridFile(std::string path, RunRequest request);
  ResultGridFile(const ResultGridFile&) = delete;
  ResultGridFile& operator=(const ResultGridFile&) = delete;

  // Has the run hand every written cell to this grid too, after any listener already set (the
  // map). The cells arrive on the run's thread: read nothing until the run has returned.
  void Attach(RunCallbacks& callbacks);
  // Writes the grid of the completed run; false after a message.
  bool Write(const MessageSink& sink) const;

 private:
  std::string path_;
  RunRequest request_;
  ResultGrid grid_;
};

}  // namespace crustdens::app
