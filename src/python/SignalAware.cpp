// The worker and the signal watch of RunWithSignals.
#include "SignalAware.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace py = pybind11;

namespace crustdens::python {

namespace {
// How often the waiting thread looks for signals.
constexpr std::chrono::milliseconds kSignalPoll{50};
}  // namespace

// Same scheme as a run: work gets no GIL and must take it before touching Python. The cancel flag
// only asks, so this returns no sooner than work does.
void RunWithSignals(const std::function<void(const std::atomic<bool>& cancel)>& work) {
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::exception_ptr failure;
  std::optional<py::error_already_set> interrupt;
  {
    py::gil_scoped_release release;
    std::thread worker([&] {
      try {
        work(cancel);
      } catch (...) {
        // Stored for the caller's thread, as an exception leaving the worker would end the
        // process.
        failure = std::current_exception();
      }
      {
        const std::lock_guard lock(mutex);
        finished = true;
      }
      done.notify_all();
    });
    std::unique_lock lock(mutex);
    while (!done.wait_for(lock, kSignalPoll, [&] { return finished; })) {
      // Unlocked while Python handlers run, so the worker can still report its end.
      lock.unlock();
      if (!interrupt) {
        const py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) {
          interrupt.emplace();  // takes the pending exception
          cancel.store(true);
        }
      }
      lock.lock();
    }
    lock.unlock();
    // After the join, failure can be read without the lock.
    worker.join();
  }
  if (failure) std::rethrow_exception(failure);
  if (interrupt) throw *interrupt;
}

}  // namespace crustdens::python
