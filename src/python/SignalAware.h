// Work that may wait for input that does not come (a pipe, a FIFO, a device) runs on a worker
// thread with the GIL released, while the calling thread looks for signals: Ctrl-C sets the
// cancel flag that the work watches, and its KeyboardInterrupt is raised once the work stopped.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <functional>

namespace crustdens::python {

// Calls work(cancel) with the GIL held by the caller; rethrows what work threw, then the signal's
// exception, if any.
void RunWithSignals(const std::function<void(const std::atomic<bool>& cancel)>& work);

}  // namespace crustdens::python
