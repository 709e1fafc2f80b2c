// Redraws only when the whole percentage changes, so a run of many cells costs a few hundred
// writes at most.
#include "cli/ProgressBar.h"

#include <fmt/format.h>

#include <cstdio>
#include <string>

namespace crustdens::cli {

namespace {
constexpr int kWidth = 40;

// Of equal length, so that the bars line up.
const char* PhaseName(RunPhase phase) {
  switch (phase) {
    case RunPhase::ReadingCells:
      return "reading cells";
    case RunPhase::GridPass:
      return "reading grid ";
    case RunPhase::WritingCells:
      return "writing cells";
  }
  return "";
}
}  // namespace

void ProgressBar::Update(RunPhase phase, double fraction) {
  if (!enabled_) return;
  const double clamped = ClampedFraction(fraction);
  const int percent = static_cast<int>(clamped * 100.0);
  if (static_cast<int>(phase) == lastPhase_ && percent == lastPercent_) return;
  lastPhase_ = static_cast<int>(phase);
  lastPercent_ = percent;
  // With a grid, its cells are computed while it is read; their lines are written after it.
  const int filled = static_cast<int>(clamped * kWidth);
  const std::string line = fmt::format("\r{} [{}{}] {:3d}%", PhaseName(phase), std::string(filled, '#'),
                                       std::string(kWidth - filled, ' '), percent);
  std::fputs("\r\x1b[K", stderr);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  shown_ = true;
}

void ProgressBar::Clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  shown_ = false;
  lastPhase_ = -1;
  lastPercent_ = -1;
}

}  // namespace crustdens::cli
