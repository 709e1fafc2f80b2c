// The handler only sets a lock-free flag. It is installed without SA_RESTART, so that a read that
// waits on a pipe returns with EINTR and its reader looks at the flag.
#include "cli/Interrupt.h"

namespace crustdens::cli {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag is set from a signal handler");

extern "C" void OnInterrupt(int) { interrupted.store(true); }

}  // namespace

const std::atomic<bool>& InterruptFlag() { return interrupted; }

bool Interrupted() { return interrupted.load(); }

InterruptGuard::InterruptGuard() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // The handler goes after its first call: a second Ctrl-C ends a process that does not stop.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInt_);
  sigaction(SIGTERM, &action, &previousTerm_);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
}

}  // namespace crustdens::cli
