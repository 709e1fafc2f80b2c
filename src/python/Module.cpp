// crustdens._core: the compiled half of the Python package. The package's own functions check
// and convert the arguments and shape the results; these do the work.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "CellShapes.h"
#include "CellsPart.h"
#include "FileFunctions.h"
#include "PythonRun.h"
#include "base/Messages.h"
#include "density/CountedLayers.h"
#include "density/LayerNames.h"
#include "density/RunEngine.h"
#include "density/RunSummary.h"
#include "density/SkippedLines.h"
#include "geometry/CellArea.h"
#include "geometry/CellGeometry.h"
#include "output/LayersOutput.h"
#include "output/ResultGrid.h"

namespace py = pybind11;

PYBIND11_MODULE(_core, module) {
  module.doc() = "crustdens core: density runs, grid information and the CRUST1.0 import";
  module.attr("__version__") = CRUSTDENS_VERSION;
  // The most threads a run takes, as the command line's --threads.
  module.attr("MAX_THREADS") = crustdens::kMaxRunThreads;
  // The texts of the netCDF result grid, for the Dataset that mirrors it.
  module.attr("RESULT_GRID_WKT") = crustdens::kResultGridWkt;
  module.attr("RESULT_GRID_TITLE") = crustdens::ResultGridTitle(crustdens::CellGrid{});
  module.attr("RESULT_GRID_UNITS") = crustdens::ResultGridText{}.units;
  module.attr("RESULT_GRID_DENSITY_LONG_NAME") = crustdens::kDensityLongName;
  module.attr("RESULT_GRID_CONVENTIONS") = crustdens::kResultGridConventions;
  module.attr("LAYER_VOLUME_LONG_NAME") = crustdens::kLayerVolumeLongName;
  module.attr("LAYER_LONG_NAME") = crustdens::kLayerLongName;
  module.attr("MASS_LONG_NAME") = crustdens::kMassLongName;
  module.attr("LOAD_LONG_NAME") = crustdens::kLoadLongName;
  // The texts of the layers file (`crustdens run --layers-output`), for Result.to_layers().
  module.attr("LAYERS_TITLE") = crustdens::kLayersTitle;
  module.attr("LAYERS_COMMENT") = crustdens::kLayersComment;
  module.attr("LAYER_TOP_LONG_NAME") = crustdens::kLayerTopLongName;
  module.attr("LAYER_BOTTOM_LONG_NAME") = crustdens::kLayerBottomLongName;
  module.attr("LAYER_DENSITY_LONG_NAME") = crustdens::kLayerDensityLongName;
  module.attr("EARTH_RADIUS") = crustdens::kEarthRadius;
  // The layer names of the core's one table, in layer order.
  py::tuple layers(crustdens::kLayerNames.size());
  for (std::size_t k = 0; k < crustdens::kLayerNames.size(); ++k) {
    layers[k] = py::str(crustdens::kLayerNames[k].data(), crustdens::kLayerNames[k].size());
  }
  module.attr("LAYERS") = layers;
  // The summary keys of a run, those of `crustdens run --json` but "output".
  module.attr("SUMMARY_KEYS") = py::tuple(py::cast(crustdens::RunSummaryKeys()));
  module.attr("GRID_UNUSED_WITH_WATER") = crustdens::messages::kGridUnusedWithWater;
  module.attr("EMPTY_LAYERS_REASON") = crustdens::EmptyLayerListReason("layers='upsed,midsed,lowsed'", ", ");
  module.def("run", &crustdens::python::Run, py::arg("boundaries"), py::arg("densities"), py::arg("grid"),
             py::arg("type"), py::arg("upper"), py::arg("layers"), py::arg("decimal_separator"),
             py::arg("threads"), py::arg("progress"), py::arg("output"), py::arg("cell_size"),
             py::arg("column"), py::arg("region"));
  crustdens::python::DefineCellShapes(module);
  // The warning words the package gives in the core's terms: a reweighing's cells not finite, the
  // model's own CRUST1.0 layout and its import, the layer switches that change nothing.
  module.attr("CELLS_NOT_FINITE") = crustdens::messages::kCellsNotFinite;
  module.attr("NATIVE_CRUST1_LINES") = crustdens::kNativeCrust1Lines;
  module.def("native_crust1_fields", &crustdens::NativeCrust1Fields, py::arg("fields"));
  module.def("import_crust1_command", &crustdens::ImportCrust1Command, py::arg("bnds"), py::arg("rho"));
  module.def(
      "switches_without_effect",
      [](const std::vector<bool>& switched, const std::string& type, const std::string& upper,
         const std::string& column) {
        crustdens::RunOptions options;
        options.densityType = type == "crust" ? crustdens::DensityType::Crust : crustdens::DensityType::Topo;
        options.upperBoundary = upper == "water" ? crustdens::UpperBoundary::BottomWater
                                                 : crustdens::UpperBoundary::ElevationGrid;
        options.column = column == "surface" ? crustdens::ColumnTop::Surface : crustdens::ColumnTop::Model;
        crustdens::LayerFlags flags{};
        for (std::size_t k = 0; k < flags.size() && k < switched.size(); ++k) flags[k] = switched[k];
        options.include = flags;
        const auto [names, why] = crustdens::SwitchesWithoutEffect(flags, options);
        return py::make_tuple(names, why);
      },
      py::arg("switched"), py::arg("type"), py::arg("upper"), py::arg("column"));
  module.def("cell_grid_part", &crustdens::python::GridOfCellsPart, py::arg("lon"), py::arg("lat"),
             py::arg("values"), py::arg("cell_size"));
  module.def("read_densities", &crustdens::python::ReadDensities, py::arg("path"),
             py::arg("decimal_separator"));
  module.def("grid_info", &crustdens::python::GridInfo, py::arg("path"));
  module.def("import_crust1", &crustdens::python::ImportCrust1, py::arg("bnds"), py::arg("rho"),
             py::arg("bottom_depth"), py::arg("bottom_thickness"));
  module.def("cell_grid", &crustdens::python::GridOfCells, py::arg("lon"), py::arg("lat"), py::arg("values"),
             py::arg("cell_size"));
  module.def(
      "cell_area",
      [](const py::array_t<double, py::array::c_style | py::array::forcecast>& lat, double cellSize) {
        const auto cells = crustdens::CellGrid::OfSize(cellSize);
        if (!cells) throw py::value_error("cell_size: " + crustdens::CellGrid::SizeRule());
        py::array_t<double> out(lat.size());
        for (py::ssize_t i = 0; i < lat.size(); ++i)
          out.mutable_data()[i] = crustdens::CellArea(*cells, lat.data()[i], crustdens::kEarthRadius);
        return out;
      },
      py::arg("lat"), py::arg("cell_size"));
  module.def(
      "result_grid_title",
      [](double cellSize) {
        const auto cells = crustdens::CellGrid::OfSize(cellSize);
        if (!cells) throw py::value_error("cell_size: " + crustdens::CellGrid::SizeRule());
        return crustdens::ResultGridTitle(*cells);
      },
      py::arg("cell_size"));
}
