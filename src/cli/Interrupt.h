// Ctrl-C (SIGINT) and SIGTERM as a clean cancel of a command: while an InterruptGuard lives, the
// first of them sets the interrupt flag, which the work looks at in every phase, and the command
// then removes its temporary files and ends with exit status 130. A second Ctrl-C ends the
// process at once.
#pragma once

#include <atomic>
#include <csignal>

namespace crustdens::cli {

inline constexpr int kExitCancelled = 130;

// Set by the first SIGINT or SIGTERM while a guard lives.
const std::atomic<bool>& InterruptFlag();
bool Interrupted();

class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();  // the handlers that were there before
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

}  // namespace crustdens::cli
