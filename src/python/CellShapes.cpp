// Densities weighed over kept cell shapes for Python: numpy in, the core's ensemble
// (DensityEnsemble) with the GIL released, numpy out.
#include "CellShapes.h"

#include <fmt/format.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "density/CellMass.h"
#include "density/CountedLayers.h"
#include "density/DensityEnsemble.h"
#include "density/RunEngine.h"

namespace crustdens::python {

namespace {

// Weighs sets of densities over kept cell shapes, and carries those shapes to and from numpy.
// Weigh checks the sizes, allocates the numpy results and lets the core write straight into them
// without the GIL, then gathers one summary entry per report. State and FromState are each other's
// inverse and must agree on the keys, the option words and the cell order. Cells are matched by
// position throughout, so the shapes, the flags and the density rows have to stay in one order. A
// summary value that is absent becomes None.
py::object Optional(const std::optional<double>& value) {
  return value ? py::object(py::float_(*value)) : py::object(py::none());
}

}  // namespace

py::array_t<double> CellShapes::LayerVolume() const {
  py::array_t<double> out({static_cast<py::ssize_t>(shapes_.size()), static_cast<py::ssize_t>(kLayerCount)});
  double* values = out.mutable_data();
  // std::copy returns the place after the last value written, so each shape continues where the
  // one before ended and fills the next row.
  for (const CellShape& shape : shapes_) values = std::copy(shape.volume.begin(), shape.volume.end(), values);
  return out;
}

CellShapes CellShapes::Take(const py::array_t<bool, py::array::c_style | py::array::forcecast>& keep) const {
  // The loop below reads one flag per shape through a raw pointer, so the length has to match
  // exactly; no shapes need an empty array of flags.
  if (keep.ndim() != 1 || static_cast<std::size_t>(keep.shape(0)) != shapes_.size())
    throw py::value_error(fmt::format("keep: expected {} flags", shapes_.size()));
  std::vector<CellShape> kept;
  const bool* flags = keep.data();
  for (std::size_t i = 0; i < shapes_.size(); ++i) {
    if (flags[i]) kept.push_back(shapes_[i]);
  }
  // The options go along with the kept shapes, so the smaller set is weighed under the same rules
  // as this one.
  return CellShapes(options_, std::move(kept));
}

py::dict CellShapes::Weigh(const py::array_t<double, py::array::c_style | py::array::forcecast>& rho,
                           int threads) const {
  const std::size_t cells = shapes_.size();
  // The spans below are built from raw pointers and these counts, so this check is what keeps them
  // inside the array. With 3 cells and 9 layers, 2 models must come as (2, 3, 9), which is 54
  // values in and 6 densities out.
  if (rho.ndim() != 3 || static_cast<std::size_t>(rho.shape(1)) != cells || rho.shape(2) != kLayerCount)
    throw py::value_error(fmt::format("densities: expected shape (models, {}, {})", cells, kLayerCount));
  if (threads < 0 || threads > kMaxRunThreads)
    throw py::value_error(fmt::format("threads: must be 0 (all cores) to {}", kMaxRunThreads));
  const auto models = static_cast<std::size_t>(rho.shape(0));
  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(models), static_cast<py::ssize_t>(cells)};
  // A crust cell counts the same volume whatever its densities: the result's volumes serve.
  const bool volumes = CountedVolumeDependsOnDensities(options_);
  py::array_t<double> density(shape);
  // When the volumes are not wanted the array is made 0 by 0 and its span is empty; the caller
  // then gets None in its place.
  py::array_t<double> volume(volumes ? shape : std::vector<py::ssize_t>{0, 0});
  // The argument type forces C order, so the values lie model by model, then cell by cell, with
  // the layers of a cell side by side.
  const std::span<const double> in(rho.data(), models * cells * kLayerCount);
  const std::span<double> densityOut(density.mutable_data(), models * cells);
  const std::span<double> volumeOut(volume.mutable_data(), volumes ? models * cells : 0);
  std::vector<RunReport> reports;
  {
    // Other Python threads may run during the weighing, so nothing in this block may touch a
    // Python object. The array pointers are taken before it, and the lists are built after it,
    // when the GIL is held again.
    py::gil_scoped_release release;
    reports = WeighEnsemble(options_, shapes_, in, models, densityOut, volumeOut, threads);
  }
  py::list weighted, average, written, totalVolume, totalMass, notFinite;
  // The lists grow together, one entry per report, so the same index means the same model in each
  // of them.
  for (const RunReport& report : reports) {
    weighted.append(Optional(report.weightedDensity));
    average.append(Optional(report.averageDensity));
    written.append(report.cellsWritten);
    totalVolume.append(report.totals.totalVolume);
    totalMass.append(TotalMass(report.totals));
    notFinite.append(report.cellsNotFinite);
  }
  py::dict out;
  out["density"] = density;
  out["volume"] = volumes ? py::object(volume) : py::object(py::none());
  out["weighted_density"] = weighted;
  out["average_density"] = average;
  out["cells_written"] = written;
  out["total_volume_m3"] = totalVolume;
  out["total_mass"] = totalMass;
  out["cells_not_finite"] = notFinite;
  return out;
}

// The state is a dict of named parts, the options by their words, so that a part added later
// or a damaged pickle is found by name rather than by position.
py::dict CellShapes::State() const {
  // One flag per cell here and one row of layer flags per cell below, both in the order of
  // shapes_, which is also the order of the rows LayerVolume writes.
  py::array_t<bool> land(static_cast<py::ssize_t>(shapes_.size()));
  py::array_t<bool> averaged(
      {static_cast<py::ssize_t>(shapes_.size()), static_cast<py::ssize_t>(kLayerCount)});
  bool* landOut = land.mutable_data();
  bool* averagedOut = averaged.mutable_data();
  for (const CellShape& shape : shapes_) {
    *landOut++ = shape.land;
    averagedOut = std::copy(shape.averaged.begin(), shape.averaged.end(), averagedOut);
  }
  py::dict state;
  // These words are the ones StateOptions accepts; a word changed on one side only makes the state
  // unreadable.
  state["type"] = options_.densityType == DensityType::Crust ? "crust" : "topo";
  state["upper"] = options_.upperBoundary == UpperBoundary::BottomWater ? "water" : "grid";
  state["column"] = options_.column == ColumnTop::Surface ? "surface" : "model";
  state["include"] = std::vector<bool>(options_.include.begin(), options_.include.end());
  state["cell_size"] = options_.cells.Size();
  state["layer_volume"] = LayerVolume();
  state["land"] = land;
  state["averaged"] = averaged;
  return state;
}

namespace {

// One of two words of a state, as the option it names.
template <typename Option>
Option StateChoice(const py::dict& state, const char* key, const char* first, Option firstOption,
                   const char* second, Option secondOption) {
  const py::object value = state[key];
  // A value that is not a str is made to match neither word, so it ends in the error that names
  // the key instead of a failed cast.
  const std::string word = py::isinstance<py::str>(value) ? value.cast<std::string>() : std::string();
  if (word == first) return firstOption;
  if (word == second) return secondOption;
  throw py::value_error(fmt::format("CellShapes: {} must be '{}' or '{}'", key, first, second));
}

RunOptions StateOptions(const py::dict& state) {
  RunOptions options;
  options.densityType = StateChoice(state, "type", "topo", DensityType::Topo, "crust", DensityType::Crust);
  options.upperBoundary =
      StateChoice(state, "upper", "grid", UpperBoundary::ElevationGrid, "water", UpperBoundary::BottomWater);
  options.column = StateChoice(state, "column", "model", ColumnTop::Model, "surface", ColumnTop::Surface);
  const auto include = state["include"].cast<std::vector<bool>>();
  // The copy below writes as many flags as the list holds into an array of fixed size, so the
  // length is checked first.
  if (include.size() != kLayerCount) throw py::value_error("CellShapes: nine layer switches expected");
  std::copy(include.begin(), include.end(), options.include.begin());
  // OfSize returns nothing for a size it refuses, and the error then quotes the rule for sizes.
  const std::optional<CellGrid> cells = CellGrid::OfSize(state["cell_size"].cast<double>());
  if (!cells) throw py::value_error("CellShapes: " + CellGrid::SizeRule());
  options.cells = *cells;
  return options;
}

}  // namespace

CellShapes CellShapes::FromState(const py::dict& state) {
  // All keys are checked before any is read, so a missing part is reported by its name.
  for (const char* key :
       {"type", "upper", "column", "include", "cell_size", "layer_volume", "land", "averaged"}) {
    if (!state.contains(key)) throw py::value_error(fmt::format("CellShapes: the state has no {}", key));
  }
  const RunOptions options = StateOptions(state);
  const auto volume =
      state["layer_volume"].cast<py::array_t<double, py::array::c_style | py::array::forcecast>>();
  const auto land = state["land"].cast<py::array_t<bool, py::array::c_style | py::array::forcecast>>();
  const auto averaged =
      state["averaged"].cast<py::array_t<bool, py::array::c_style | py::array::forcecast>>();
  // The land flags set the number of cells, and the other two parts are held to it by their total
  // element counts: 2 cells with 9 layers need 18 volumes and 18 averaged flags.
  const auto count = static_cast<std::size_t>(land.size());
  if (static_cast<std::size_t>(volume.size()) != count * kLayerCount ||
      static_cast<std::size_t>(averaged.size()) != count * kLayerCount)
    throw py::value_error("CellShapes: the parts of the state disagree in their cells");
  std::vector<CellShape> shapes(count);
  for (std::size_t i = 0; i < count; ++i) {
    shapes[i].land = land.data()[i];
    // Each cell owns a run of kLayerCount values. With 9 layers, cell 2 starts at value 18 and
    // ends before 27, which the count check above keeps within the array.
    std::copy_n(volume.data() + i * kLayerCount, kLayerCount, shapes[i].volume.begin());
    std::copy_n(averaged.data() + i * kLayerCount, kLayerCount, shapes[i].averaged.begin());
  }
  return CellShapes(options, std::move(shapes));
}

void DefineCellShapes(py::module_& module) {
  // The first pickle function gives the state and the second rebuilds the object from it. The
  // names in py::arg are the keywords Python callers may use, so renaming one changes the
  // interface.
  py::class_<CellShapes>(module, "CellShapes")
      .def(py::pickle([](const CellShapes& shapes) { return shapes.State(); },
                      [](const py::dict& state) { return CellShapes::FromState(state); }))
      .def("__len__", &CellShapes::Size)
      .def("layer_volume", &CellShapes::LayerVolume)
      .def("take", &CellShapes::Take, py::arg("keep"))
      .def("weigh", &CellShapes::Weigh, py::arg("densities"), py::arg("threads"));
}

}  // namespace crustdens::python
