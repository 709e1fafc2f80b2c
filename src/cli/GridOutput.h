// --grid-output of crustdens run: collects the cells the run writes and, when the run completed,
// writes them as a grid in the format its name says.
#pragma once

#include <atomic>
#include <string>

#include "density/RunEngine.h"
#include "output/ResultGrid.h"

namespace crustdens::cli {

// The command that gives a run's extra outputs again, for their history attribute: the options
// that change the numbers.
std::string RunHistory(const RunRequest& request);

class GridOutput {
 public:
  GridOutput(std::string path, CellGrid cells) : path_(std::move(path)), grid_(cells) {}

  // Has the run hand every written cell to this grid too (after any listener already set);
  // nothing happens without a path.
  void Attach(RunCallbacks& callbacks);
  // Writes the grid of a completed run; true when there is nothing to write. False after a message,
  // or without one when cancel was set while the grid was written (no file is left then).
  bool Write(const RunRequest& request, const MessageSink& sink, const std::atomic<bool>* cancel) const;

 private:
  std::string path_;
  ResultGrid grid_;
};

}  // namespace crustdens::cli
