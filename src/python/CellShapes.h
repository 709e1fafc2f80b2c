// crustdens._core.CellShapes: the layer volumes of the cells a run wrote, with the run's options,
// over which other densities are weighed by the core's rules without computing any geometry.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vector>

#include "density/RunTypes.h"

namespace crustdens::python {

namespace py = pybind11;

class CellShapes {
 public:
  CellShapes(const RunOptions& options, std::vector<CellShape> shapes)
      : options_(options), shapes_(std::move(shapes)) {}

  std::size_t Size() const { return shapes_.size(); }
  // (cells, 9): each cell's layer volumes in m3, 0 for a layer not computed.
  py::array_t<double> LayerVolume() const;
  // The shapes of the cells where keep (one flag per cell) is true, in order.
  CellShapes Take(const py::array_t<bool, py::array::c_style | py::array::forcecast>& keep) const;
  // rho (models, cells, 9) weighed over the shapes; a dict of "density" and "volume" (models,
  // cells; NaN where a cell is not written; volume None where the cells' volumes do not change
  // with their densities, CountedVolumeDependsOnDensities) and, one entry per model, the summary keys
  // weighted_density, average_density, cells_written, total_volume_m3, total_mass and cells_not_finite.
  py::dict Weigh(const py::array_t<double, py::array::c_style | py::array::forcecast>& rho,
                 int threads) const;

  // The state a pickle keeps (so that a Result pickles, copies and goes to other processes), and
  // the shapes made again from it.
  py::dict State() const;
  static CellShapes FromState(const py::dict& state);

 private:
  RunOptions options_;
  std::vector<CellShape> shapes_;
};

// Adds the class to the module.
void DefineCellShapes(py::module_& module);

}  // namespace crustdens::python
