// crustdens._core.cell_grid_part: the part of the global grid of a run's cells from the first to
// the last row and column that hold a cell, made a row at a time, so that its memory follows the
// part kept, never the whole globe (21600 x 10800 cells at one arc-minute).
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace crustdens::python {

namespace py = pybind11;

// (west, first row, first column, grid): west as GridOfCells has it (-180 or 0), the part's south-west
// cell counted from the globe's, grid (rows, columns) from the south, NaN where no cell. ValueError
// when no cell lies on the globe (the text says why), or as GridOfCells refuses the cells.
py::tuple GridOfCellsPart(const py::array_t<double>& lon, const py::array_t<double>& lat,
                          const py::array_t<double>& values, double cellSize);

}  // namespace crustdens::python
