// crustdens._core's functions besides the run: what `grid-info` and `import-crust1` do, with
// arrays and dicts in place of printed text and written files, and the cells laid out as the
// result grid.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

namespace crustdens::python {

namespace py = pybind11;

// (info, messages): info holds the keys of `grid-info --json` in their order, or is None when
// the grid could not be read (the messages say why).
py::tuple GridInfo(const std::string& path);

// (boundaries, densities, messages): the (64800, 12) and (64800, 11) records, or None and None
// when the conversion failed. Exactly one of the two bottoms is given.
py::tuple ImportCrust1(const std::string& bnds, const std::string& rho, const py::object& bottomDepth,
                       const py::object& bottomThickness);

// (west, grid) of the cells of cellSize degrees given by their centres: grid is (180 / cellSize,
// 360 / cellSize), rows from the south, columns from west (-180 or 0), NaN where no cell.
// ValueError when a cell is not the centre of a cell of that size, or the size tiles no globe.
py::tuple GridOfCells(const py::array_t<double>& lon, const py::array_t<double>& lat,
                      const py::array_t<double>& values, double cellSize);

// (records, lines skipped): the densities file's records (N, 11), lon, lat and nine densities, as a
// run reads its densities lines; or (None, message) when the file cannot be read.
py::tuple ReadDensities(const std::string& path, const std::string& decimalSeparator);

}  // namespace crustdens::python
