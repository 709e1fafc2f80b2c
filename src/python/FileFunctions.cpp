// Grid information, the CRUST1.0 import and the cell grid, each a thin layer over the core.
#include "FileFunctions.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "SignalAware.h"
#include "base/MessageSink.h"
#include "density/Crust1Import.h"
#include "density/DensityFile.h"
#include "grid/GridHeader.h"
#include "grid/GridInfoFields.h"
#include "grid/formats/OpenGrid.h"
#include "grid/model/GridImport.h"
#include "grid/source/GridRowSource.h"
#include "output/ResultGrid.h"

namespace crustdens::python {

namespace {

// Reads grids and density files, imports CRUST1.0 and rasterises cells, giving numpy arrays and
// dicts to Python. File work runs inside RunWithSignals, whose cancel flag is passed on to the
// core so that a long read can stop. A file that cannot be read or converted comes back as None
// with the reason in the same tuple, while bad arguments and refused cells throw ValueError.
// MessageList collects the core's messages for the functions that return them as a list.
struct MessageList {
  std::vector<std::string> texts;
  MessageSink Sink() {
    // The sink holds a pointer to this list, so the list must stay in place for as long as the
    // sink may be called.
    return [this](std::string_view text) { texts.emplace_back(text); };
  }
};

}  // namespace

py::tuple GridInfo(const std::string& path) {
  MessageList messages;
  // Read the way a run reads it, a block of rows at a time; the statistics gather as they pass.
  std::unique_ptr<GridRowSource> rows;
  RunWithSignals([&](const std::atomic<bool>& cancel) {
    bool told = false;
    OpenGridOptions options;
    options.cancel = &cancel;
    rows = OpenGridRows(path, messages.Sink(), options, told);
    // The body is empty because advancing is the work: each call takes in another block, until the
    // rows end or the run is cancelled.
    while (rows && !cancel.load() && rows->NextRows()) {
    }
  });
  if (!rows || rows->Failed()) {
    // A failure that left no message gets a general one, so that None comes with a reason.
    if (messages.texts.empty()) messages.texts.push_back(UnknownGridFormat(path));
    return py::make_tuple(py::none(), messages.texts);
  }
  // The header belongs to rows and is read only after the pass, once the statistics are complete.
  const GridHeader& grid = rows->Header();
  py::dict info;
  for (const GridInfoField& field : GridInfoFields(grid)) {
    // The visit passes the value in its own C++ type, so each kind of field becomes the matching
    // Python type.
    std::visit([&info, &field](const auto& value) { info[field.name] = value; }, field.value);
  }
  return py::make_tuple(info, messages.texts);
}

py::tuple ImportCrust1(const std::string& bnds, const std::string& rho, const py::object& bottomDepth,
                       const py::object& bottomThickness) {
  // The two tests are equal when both arguments are None or neither is, so one comparison catches
  // both mistakes.
  if (bottomDepth.is_none() == bottomThickness.is_none()) {
    throw py::value_error("bottom_depth: give either bottom_depth or bottom_thickness, not both or neither");
  }
  const BottomBoundary bottom =
      bottomDepth.is_none() ? BottomBoundary{BottomRule::ThicknessBelowMoho, bottomThickness.cast<double>()}
                            : BottomBoundary{BottomRule::DepthBelowSeaLevel, bottomDepth.cast<double>()};
  MessageList messages;
  std::vector<CellPair> cells;
  bool ok = false;
  RunWithSignals([&](const std::atomic<bool>& cancel) {
    ok = ImportCrust1Records(bnds, rho, bottom, messages.Sink(), cells, &cancel);
  });
  // The records are used only after success; on failure both arrays are None and the messages are
  // still returned.
  if (!ok) return py::make_tuple(py::none(), py::none(), messages.texts);
  const auto n = static_cast<py::ssize_t>(cells.size());
  py::array_t<double> boundaries({n, static_cast<py::ssize_t>(RecordRows::kBoundaryColumns)});
  py::array_t<double> densities({n, static_cast<py::ssize_t>(RecordRows::kDensityColumns)});
  // Unchecked access skips the bounds tests, so the column counts above must cover the indices
  // written below.
  auto b = boundaries.mutable_unchecked<2>();
  auto d = densities.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < n; ++i) {
    const CellPair& cell = cells[static_cast<std::size_t>(i)];
    b(i, 0) = cell.boundary.lon;
    b(i, 1) = cell.boundary.lat;
    for (int k = 0; k < kBoundaryCount; ++k) b(i, 2 + k) = cell.boundary.bound[k];
    d(i, 0) = cell.density.lon;
    d(i, 1) = cell.density.lat;
    // The layers follow lon and lat: layer 0 goes to column 2 and the ninth to column 10, the last
    // of 11.
    for (int k = 0; k < kLayerCount; ++k) d(i, 2 + k) = cell.density.rho[k];
  }
  return py::make_tuple(boundaries, densities, messages.texts);
}

py::tuple GridOfCells(const py::array_t<double>& lon, const py::array_t<double>& lat,
                      const py::array_t<double>& values, double cellSize) {
  // The lengths must agree because the loop below reads all three arrays without bounds checks,
  // counting by lon alone.
  if (lon.ndim() != 1 || lat.ndim() != 1 || values.ndim() != 1 || lon.shape(0) != lat.shape(0) ||
      lon.shape(0) != values.shape(0)) {
    throw py::value_error("lon, lat and values must be 1-D arrays of one length");
  }
  const std::optional<crustdens::CellGrid> grid = crustdens::CellGrid::OfSize(cellSize);
  if (!grid) throw py::value_error("cell_size: " + crustdens::CellGrid::SizeRule());
  ResultGrid cells(*grid);
  auto lo = lon.unchecked<1>();
  auto la = lat.unchecked<1>();
  auto v = values.unchecked<1>();
  for (py::ssize_t i = 0; i < lon.shape(0); ++i) cells.Add(lo(i), la(i), v(i));
  ResultGridLayout layout;
  std::vector<double> values2d;
  std::string message;
  // Rasterise reports a refusal through the callback, which keeps the text for the exception.
  if (!cells.Rasterise(layout, values2d, [&message](std::string_view text) { message = text; })) {
    throw py::value_error(message);
  }
  py::array_t<double> out(
      {static_cast<py::ssize_t>(layout.Rows()), static_cast<py::ssize_t>(layout.Columns())});
  // The flat values are copied in sequence into a C-ordered array, so they have to lie row by row.
  std::copy(values2d.begin(), values2d.end(), out.mutable_data());
  return py::make_tuple(layout.west, out);
}

py::tuple ReadDensities(const std::string& path, const std::string& decimalSeparator) {
  // size() counts bytes, so a separator that takes several bytes in UTF-8 is refused as well as an
  // empty one, for which front() would be undefined.
  if (decimalSeparator.size() != 1) throw py::value_error("decimal_separator: must be one character");
  std::string error;
  std::optional<DensityFile> file;
  RunWithSignals([&](const std::atomic<bool>& cancel) {
    file = ReadDensityFile(path, decimalSeparator.front(), error, &cancel);
  });
  // The second item depends on the outcome: the error text beside None, or the count of skipped
  // lines beside the records.
  if (!file) return py::make_tuple(py::none(), error);
  py::array_t<double> rows(
      {static_cast<py::ssize_t>(file->records.size()), static_cast<py::ssize_t>(2 + kLayerCount)});
  double* out = rows.mutable_data();
  for (const DensityRecord& record : file->records) {
    *out++ = record.lon;
    *out++ = record.lat;
    // The copy returns the start of the next row, so the pointer moves 2 + kLayerCount values per
    // record, the width of the array.
    out = std::copy(record.rho.begin(), record.rho.end(), out);
  }
  return py::make_tuple(rows, file->linesSkipped);
}

}  // namespace crustdens::python
