// A one-line progress bar on stderr for terminal users: each phase of the run (the model read,
// the grid's pass, the cells written) with its share done.
#pragma once

#include "density/RunEngine.h"

namespace crustdens::cli {

class ProgressBar {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled) {}
  ~ProgressBar() { Clear(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(RunPhase phase, double fraction);
  // Erases the bar so that a message or the results start on a clean line.
  void Clear();

 private:
  bool enabled_;
  bool shown_ = false;
  int lastPhase_ = -1;
  int lastPercent_ = -1;
};

}  // namespace crustdens::cli
