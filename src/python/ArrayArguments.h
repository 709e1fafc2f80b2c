// numpy arrays handed to the core without copies where their layout allows: records as rows of
// doubles and an elevation grid as a node matrix with its coordinates. Each holder keeps the
// arrays it refers to alive.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "density/CellPairs.h"
#include "grid/model/GridArrays.h"

namespace crustdens::python {

namespace py = pybind11;

using DoubleRows = py::array_t<double, py::array::c_style | py::array::forcecast>;

class RecordArrays {
 public:
  // Throws ValueError naming the argument unless the arrays are (N, 12) and (N, 11).
  RecordArrays(const py::object& boundaries, const py::object& densities);
  const RecordRows& Rows() const { return rows_; }

 private:
  DoubleRows boundaries_;
  DoubleRows densities_;
  RecordRows rows_;
};

class GridArguments {
 public:
  // values of shape (len(y), len(x)) in float32 or float64 (other types are converted), x and y
  // 1-D. Throws ValueError naming "grid" when the shapes or coordinates do not make a grid.
  GridArguments(const py::object& values, const py::object& x, const py::object& y);
  const GridArrays& Arrays() const { return arrays_; }

 private:
  py::array values_;
  DoubleRows x_;
  DoubleRows y_;
  GridArrays arrays_;
};

}  // namespace crustdens::python
