// crustdens._core.run: one density run for Python. The run computes on a thread of its own with
// the GIL released, while the calling thread looks for signals (Ctrl-C), which cancel the run.
#pragma once

#include <pybind11/pybind11.h>

namespace crustdens::python {

namespace py = pybind11;

// Arguments as the package's run() has checked and converted them: boundaries and densities
// both paths (str) or both arrays; grid None, a path or a tuple (values, x, y); layers nine
// flags; cellSize the model's cells in degrees (a number or a text such as "1/12"; None: read from the
// model's centres). Returns a dict: "outcome" ("completed", "ended_early",
// "cancelled"), "message", "messages", the summary under the keys of `crustdens run --json` and the cells'
// arrays, with "layer_volume" (cells, 9) and "shapes" (a CellShapes to weigh other densities
// over). A KeyboardInterrupt or an exception of the progress callback is raised once the run has stopped.
py::dict Run(const py::object& boundaries, const py::object& densities, const py::object& grid,
             const std::string& type, const std::string& upper, const py::sequence& layers,
             const std::string& decimalSeparator, int threads, const py::object& progress,
             const std::string& output, const py::object& cellSize, const std::string& column,
             const std::string& region);

}  // namespace crustdens::python
