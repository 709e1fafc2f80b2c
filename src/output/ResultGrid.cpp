// The result grid: cells are collected as the run writes them and laid out only when the file is
// written, because the longitude convention (-180..180 or 0..360) is known only then. The netCDF
// file is netCDF-3 classic (with 64-bit offsets where it is too large for 32-bit ones) with coordinate
// variables of the cell centres; `actual_range` of the coordinates and GMT's `node_offset` mark the grid as
// pixel-registered, so GMT reports the cell edges (-180/180/-90/90) and GDAL the same extent from the
// centres.
#include "output/ResultGrid.h"

#include <fmt/format.h>
#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "base/StagedFile.h"
#include "density/CellMass.h"
#include "density/LayerNames.h"
#include "output/OutputPath.h"
#include "output/ResultGridGdal.h"

namespace crustdens {

namespace {

constexpr const char* kResultGridCancelled = "cancelled";

// The most bytes a variable of a classic netCDF file may take.
constexpr std::uint64_t kClassicVariableBytes = (std::uint64_t{1} << 31) - 4;

// Whether the layer volumes of every cell of the layout fit one variable of a classic netCDF
// file (cells of about 3.6 arc-minutes and larger over the globe).
bool LayerVolumesFit(const ResultGridLayout& layout) {
  return std::uint64_t{layout.Columns()} * layout.Rows() * kLayerCount * sizeof(double) <=
         kClassicVariableBytes;
}

// The column of a cell centre in a layout starting at west, longitudes taken modulo 360; empty
// when lon is no cell centre.
std::optional<std::int64_t> ColumnOf(const CellGrid& cells, double lon, double west) {
  if (!std::isfinite(lon)) return std::nullopt;
  double east = std::fmod(lon - west, 360.0);
  if (east < 0.0) east += 360.0;
  return cells.CentreIndex(west + east, west);
}

// Stops at the first netCDF failure and keeps its text.
class NcWriter {
 public:
  bool Check(int status) {
    if (status != NC_NOERR && ok_) {
      ok_ = false;
      status_ = status;
      error_ = nc_strerror(status);
    }
    return ok_;
  }
  bool Ok() const { return ok_; }
  int Status() const { return status_; }
  const std::string& Error() const { return error_; }

 private:
  bool ok_ = true;
  int status_ = NC_NOERR;
  std::string error_;
};

void PutText(NcWriter& nc, int id, int var, const char* name, const std::string& value) {
  if (nc.Ok()) nc.Check(nc_put_att_text(id, var, name, value.size(), value.c_str()));
}

void PutRange(NcWriter& nc, int id, int var, double low, double high) {
  const double range[2] = {low, high};
  if (nc.Ok()) nc.Check(nc_put_att_double(id, var, "actual_range", NC_DOUBLE, 2, range));
}

int DefineAxis(NcWriter& nc, int id, const char* name, int& dim, std::size_t size, const char* units,
               const char* axis, double low, double high) {
  int var = -1;
  if (nc.Check(nc_def_dim(id, name, size, &dim)) &&
      nc.Check(nc_def_var(id, name, NC_DOUBLE, 1, &dim, &var))) {
    PutText(nc, id, var, "long_name", name == std::string("lon") ? "longitude" : "latitude");
    PutText(nc, id, var, "standard_name", name == std::string("lon") ? "longitude" : "latitude");
    PutText(nc, id, var, "units", units);
    PutText(nc, id, var, "axis", axis);
    PutRange(nc, id, var, low, high);
  }
  return var;
}

// Longitude and latitude on WGS 84, as a CF grid mapping that GDAL and QGIS pick up.
void DefineCrs(NcWriter& nc, int id) {
  int var = -1;
  if (!nc.Check(nc_def_var(id, "crs", NC_INT, 0, nullptr, &var))) return;
  PutText(nc, id, var, "grid_mapping_name", "latitude_longitude");
  const double semiMajor = 6378137.0, inverseFlattening = 298.257223563, meridian = 0.0;
  if (nc.Ok()) nc.Check(nc_put_att_double(id, var, "longitude_of_prime_meridian", NC_DOUBLE, 1, &meridian));
  if (nc.Ok()) nc.Check(nc_put_att_double(id, var, "semi_major_axis", NC_DOUBLE, 1, &semiMajor));
  if (nc.Ok()) nc.Check(nc_put_att_double(id, var, "inverse_flattening", NC_DOUBLE, 1, &inverseFlattening));
  PutText(nc, id, var, "crs_wkt", kResultGridWkt);
  PutText(nc, id, var, "spatial_ref", kResultGridWkt);
}

std::vector<double> Centres(const CellGrid& cells, double first, std::size_t count) {
  std::vector<double> centres(count);
  for (std::size_t i = 0; i < count; ++i) centres[i] = cells.Centre(first, static_cast<std::int64_t>(i));
  return centres;
}

// The layer names as a character coordinate `layer`, which xarray reads as texts (by _Encoding)
// and so as the labels of the layer dimension, and the cells' layer volumes over it.
int DefineLayerVolume(NcWriter& nc, int id, int latDim, int lonDim) {
  std::size_t longest = 0;
  for (const std::string_view name : kLayerNames) longest = std::max(longest, name.size());
  int layerDim = -1, lengthDim = -1, names = -1, var = -1;
  if (!nc.Check(nc_def_dim(id, "layer", kLayerCount, &layerDim)) ||
      !nc.Check(nc_def_dim(id, "layer_name_length", longest, &lengthDim)))
    return -1;
  const int nameDims[2] = {layerDim, lengthDim};
  if (!nc.Check(nc_def_var(id, "layer", NC_CHAR, 2, nameDims, &names))) return -1;
  PutText(nc, id, names, "long_name", kLayerLongName);
  PutText(nc, id, names, "_Encoding", "utf-8");
  const int dims[3] = {layerDim, latDim, lonDim};
  if (!nc.Check(nc_def_var(id, "layer_volume", NC_DOUBLE, 3, dims, &var))) return -1;
  const double fill = std::numeric_limits<double>::quiet_NaN();
  nc.Check(nc_put_att_double(id, var, "_FillValue", NC_DOUBLE, 1, &fill));
  PutText(nc, id, var, "long_name", kLayerVolumeLongName);
  PutText(nc, id, var, "units", "m3");
  PutText(nc, id, var, "grid_mapping", "crs");
  return var;
}

void PutLayerNames(NcWriter& nc, int id) {
  int names = -1, lengthDim = -1;
  std::size_t longest = 0;
  if (!nc.Check(nc_inq_varid(id, "layer", &names)) ||
      !nc.Check(nc_inq_dimid(id, "layer_name_length", &lengthDim)) ||
      !nc.Check(nc_inq_dimlen(id, lengthDim, &longest)))
    return;
  for (std::size_t k = 0; k < kLayerNames.size() && nc.Ok(); ++k) {
    std::string padded(kLayerNames[k]);
    padded.resize(longest, '\0');
    const std::size_t start[2] = {k, 0}, count[2] = {1, longest};
    nc.Check(nc_put_vara_text(id, names, start, count, padded.data()));
  }
}

// A cell value of the grid in SI units (mass, load) beside the density.
int DefineCellValue(NcWriter& nc, int id, const int dims[2], const char* name, const char* longName,
                    const char* units) {
  int var = -1;
  if (!nc.Check(nc_def_var(id, name, NC_DOUBLE, 2, dims, &var))) return -1;
  const double fill = std::numeric_limits<double>::quiet_NaN();
  nc.Check(nc_put_att_double(id, var, "_FillValue", NC_DOUBLE, 1, &fill));
  PutText(nc, id, var, "long_name", longName);
  PutText(nc, id, var, "units", units);
  PutText(nc, id, var, "grid_mapping", "crs");
  return var;
}

// Writes row r of a (lat, lon) variable from fill.
void PutRow(NcWriter& nc, int id, int var, std::size_t r, std::vector<double>& row,
            const std::function<void(std::size_t, std::span<double>)>& fill) {
  if (var < 0 || !nc.Ok()) return;
  fill(r, row);
  const std::size_t start[2] = {r, 0}, count[2] = {1, row.size()};
  nc.Check(nc_put_vara_double(id, var, start, count, row.data()));
}

// Defines and fills the file a row at a time; false with nc.Error() on any netCDF failure or a
// cancel.
bool WriteNetcdf(int id, NcWriter& nc, const ResultGridRows& rows, const ResultGridText& text) {
  const ResultGridLayout& layout = rows.layout;
  int lonDim = -1, latDim = -1;
  const int lonVar = DefineAxis(nc, id, "lon", lonDim, layout.Columns(), "degrees_east", "X", layout.west,
                                layout.west + 360.0);
  const int latVar = DefineAxis(nc, id, "lat", latDim, layout.Rows(), "degrees_north", "Y", -90.0, 90.0);
  int var = -1;
  const int dims[2] = {latDim, lonDim};
  if (!nc.Check(nc_def_var(id, "density", NC_DOUBLE, 2, dims, &var))) return false;
  const double fill = std::numeric_limits<double>::quiet_NaN();
  nc.Check(nc_put_att_double(id, var, "_FillValue", NC_DOUBLE, 1, &fill));
  PutText(nc, id, var, "long_name", kDensityLongName);
  PutText(nc, id, var, "units", text.units);
  PutText(nc, id, var, "grid_mapping", "crs");
  if (rows.low <= rows.high) PutRange(nc, id, var, rows.low, rows.high);
  const int layerVar = rows.fillLayerVolume ? DefineLayerVolume(nc, id, latDim, lonDim) : -1;
  const int massVar = rows.fillMass ? DefineCellValue(nc, id, dims, "mass", kMassLongName, "kg") : -1;
  const int loadVar = rows.fillLoad ? DefineCellValue(nc, id, dims, "load", kLoadLongName, "kg m-2") : -1;
  DefineCrs(nc, id);
  PutText(nc, id, NC_GLOBAL, "Conventions", kResultGridConventions);
  PutText(nc, id, NC_GLOBAL, "title", text.title);
  if (!text.history.empty()) PutText(nc, id, NC_GLOBAL, "history", text.history);
  const int pixel = 1;
  if (nc.Ok()) nc.Check(nc_put_att_int(id, NC_GLOBAL, "node_offset", NC_INT, 1, &pixel));
  if (!nc.Ok() || !nc.Check(nc_enddef(id))) return false;
  nc.Check(nc_put_var_double(id, lonVar, Centres(layout.cells, layout.west, layout.Columns()).data()));
  if (nc.Ok()) nc.Check(nc_put_var_double(id, latVar, Centres(layout.cells, -90.0, layout.Rows()).data()));
  if (layerVar >= 0) PutLayerNames(nc, id);
  std::vector<double> row(layout.Columns());
  for (std::size_t r = 0; r < layout.Rows() && nc.Ok(); ++r) {
    if (rows.Cancelled()) return false;
    rows.fill(r, row);
    const std::size_t start[2] = {r, 0}, count[2] = {1, row.size()};
    nc.Check(nc_put_vara_double(id, var, start, count, row.data()));
    for (int k = 0; k < kLayerCount && layerVar >= 0 && nc.Ok(); ++k) {
      rows.fillLayerVolume(r, k, row);
      const std::size_t at[3] = {static_cast<std::size_t>(k), r, 0}, span[3] = {1, 1, row.size()};
      nc.Check(nc_put_vara_double(id, layerVar, at, span, row.data()));
    }
    PutRow(nc, id, massVar, r, row, rows.fillMass);
    PutRow(nc, id, loadVar, r, row, rows.fillLoad);
  }
  return nc.Ok();
}

// Empty when written, otherwise the netCDF library's reason. The file is classic netCDF where its
// whole layout fits the classic format's 32-bit offsets, otherwise netCDF with 64-bit offsets,
// which every reader of the classic format reads as well. The netCDF library lays the file out
// and refuses a layout its format cannot hold at the end of the definitions, before any value is
// written, so the same definitions are made again in the larger format.
std::optional<std::string> WriteNetcdfFile(const std::string& path, const ResultGridRows& rows,
                                           const ResultGridText& text) {
  NcWriter nc;
  for (const int format : {0, NC_64BIT_OFFSET}) {
    nc = NcWriter();
    int id = -1;
    if (nc.Check(nc_create(path.c_str(), NC_CLOBBER | format, &id))) {
      WriteNetcdf(id, nc, rows, text);
      nc.Check(nc_close(id));
    }
    if (nc.Status() != NC_EVARSIZE) break;
  }
  if (!nc.Ok()) return nc.Error();
  if (rows.Cancelled()) return std::string(kResultGridCancelled);
  return std::nullopt;
}

}  // namespace

std::string ResultGridTitle(const CellGrid& cells) {
  return fmt::format("Volume-weighted mean density per {} cell", cells.Name());
}

std::optional<std::string> ResultGridCellsProblem(ResultGridFormat format, const CellGrid& cells) {
  if (format != ResultGridFormat::Surfer7 || cells.Rows() >= 2) return std::nullopt;
  return fmt::format(
      "a Surfer 7 grid needs at least 2 rows of cells, and {} cells make {}; write a "
      "GeoTIFF (.tif) instead",
      cells.Name(), cells.Rows() == 1 ? "1 row" : "none");
}

std::optional<ResultGridFormat> ResultGridFormatOf(const std::string& path) {
  const std::string extension = LowercaseExtension(path);
  if (extension == "nc") return ResultGridFormat::NetCdf;
  if (extension == "tif" || extension == "tiff") return ResultGridFormat::GeoTiff;
  if (extension == "grd") return ResultGridFormat::Surfer7;
  return std::nullopt;
}

bool ResultGrid::Layout(ResultGridLayout& layout, const MessageSink& sink) const {
  // Longitudes beyond 180 and none below 0 are a 0..360 model; anything else is laid out from
  // -180, wrapping what lies outside.
  bool beyond180 = false, below0 = false;
  cells_.ForEach([&](const WrittenCell& c) {
    beyond180 = beyond180 || c.lon > 180.0;
    below0 = below0 || c.lon < 0.0;
  });
  layout.west = beyond180 && !below0 ? 0.0 : -180.0;
  layout.cells = cells_.Grid();
  const auto columns = static_cast<std::int64_t>(layout.Columns());
  const auto rows = static_cast<std::int64_t>(layout.Rows());
  std::optional<WrittenCell> notCentre;
  cells_.ForEach([&](const WrittenCell& c) {
    const std::optional<std::int64_t> row = layout.cells.CentreIndex(c.lat, -90.0);
    const std::optional<std::int64_t> column = ColumnOf(layout.cells, c.lon, layout.west);
    // A centre's row is the row the store keeps it in, which the rows are filled from.
    if (!row || !column || *row < 0 || *row >= rows || *column < 0 || *column >= columns ||
        static_cast<std::uint64_t>(*row) != cells_.RowOf(c.lat)) {
      if (!notCentre) notCentre = c;
    }
  });
  if (notCentre) {
    Notify(sink, fmt::format("The cell at lon {}, lat {} is not the centre of a {} cell; no result "
                             "grid was written",
                             notCentre->lon, notCentre->lat, layout.cells.Name()));
    return false;
  }
  return true;
}

void ResultGrid::Add(double lon, double lat, double density, const LayerVolumes& volumes) {
  cells_.Add(lon, lat, density);
  if (const std::optional<std::uint64_t> slot = cells_.SlotOf(lon, lat))
    volumes_.insert_or_assign(*slot, volumes);
}

void ResultGrid::AddMass(double lon, double lat, double mass) {
  if (const std::optional<std::uint64_t> slot = cells_.SlotOf(lon, lat))
    masses_.insert_or_assign(*slot, mass);
}

// The cells are known to be centres (Layout): each lands in its column.
template <typename Value>
void ResultGrid::FillRow(const ResultGridLayout& layout, std::size_t row, std::span<double> values,
                         Value value) const {
  std::fill(values.begin(), values.end(), std::numeric_limits<double>::quiet_NaN());
  cells_.ForEachInRow(row, [&](const WrittenCell& c) {
    const std::optional<std::int64_t> column = ColumnOf(layout.cells, c.lon, layout.west);
    if (column && *column >= 0 && static_cast<std::size_t>(*column) < values.size())
      values[static_cast<std::size_t>(*column)] = value(c);
  });
}

bool ResultGrid::Rows(ResultGridRows& rows, const MessageSink& sink) const {
  if (!Layout(rows.layout, sink)) return false;
  rows.low = std::numeric_limits<double>::infinity();
  rows.high = -rows.low;
  cells_.ForEach([&rows](const WrittenCell& c) {
    if (!std::isnan(c.value))
      rows.low = std::min(rows.low, c.value), rows.high = std::max(rows.high, c.value);
  });
  rows.fill = [this, layout = rows.layout](std::size_t row, std::span<double> values) {
    FillRow(layout, row, values, [](const WrittenCell& c) { return c.value; });
  };
  // Every cell was added with its volumes, or none was (a caller adds all cells alike).
  if (!volumes_.empty() && volumes_.size() == cells_.size() && LayerVolumesFit(rows.layout)) {
    rows.fillLayerVolume = [this, layout = rows.layout](std::size_t row, int layer,
                                                        std::span<double> values) {
      FillRow(layout, row, values, [this, layer](const WrittenCell& c) {
        return volumes_.at(*cells_.SlotOf(c.lon, c.lat))[static_cast<std::size_t>(layer)];
      });
    };
  }
  if (!masses_.empty() && masses_.size() == cells_.size()) {
    rows.fillMass = [this, layout = rows.layout](std::size_t row, std::span<double> values) {
      FillRow(layout, row, values,
              [this](const WrittenCell& c) { return masses_.at(*cells_.SlotOf(c.lon, c.lat)); });
    };
    rows.fillLoad = [this, layout = rows.layout](std::size_t row, std::span<double> values) {
      FillRow(layout, row, values, [this, &layout](const WrittenCell& c) {
        return CellLoad(masses_.at(*cells_.SlotOf(c.lon, c.lat)), layout.cells, c.lat);
      });
    };
  }
  return true;
}

bool ResultGrid::Rasterise(ResultGridLayout& layout, std::vector<double>& values,
                           const MessageSink& sink) const {
  if (!Layout(layout, sink)) return false;
  values.resize(layout.Columns() * layout.Rows());
  for (std::size_t row = 0; row < layout.Rows(); ++row)
    FillRow(layout, row, std::span(values).subspan(row * layout.Columns(), layout.Columns()),
            [](const WrittenCell& c) { return c.value; });
  return true;
}

bool ResultGrid::Write(const std::string& path, const MessageSink& sink, const ResultGridText& text,
                       const std::atomic<bool>* cancel) const {
  const std::optional<ResultGridFormat> format = ResultGridFormatOf(path);
  if (!format) {
    Notify(sink,
           fmt::format("Cannot write result grid {}: the name must end in {}", path, kResultGridExtensions));
    return false;
  }
  if (const auto problem = ResultGridCellsProblem(*format, cells_.Grid())) {
    Notify(sink, fmt::format("Cannot write result grid {}: {}", path, *problem));
    return false;
  }
  ResultGridRows rows;
  rows.cancel = cancel;
  if (!Rows(rows, sink)) return false;
  if (*format == ResultGridFormat::NetCdf && !volumes_.empty() && !rows.fillLayerVolume)
    Notify(sink,
           fmt::format("The result grid {} holds the density alone: the layer volumes of {} cells would "
                       "exceed the 2 GiB a variable of a classic netCDF file may hold",
                       path, rows.layout.Columns() * rows.layout.Rows()));
  ResultGridText titled = text;
  if (titled.title.empty()) titled.title = ResultGridTitle(rows.layout.cells);
  StagedFile staged(path, InPlaceTargets::Refused);
  if (!staged.Ok()) {
    Notify(sink, fmt::format("Cannot write result grid {}: {}", path, staged.Error()));
    return false;
  }
  const std::optional<std::string> failure =
      *format == ResultGridFormat::NetCdf ? WriteNetcdfFile(staged.WritePath(), rows, titled)
                                          : WriteGdalResultGrid(staged.WritePath(), *format, rows, titled);
  if (rows.Cancelled()) return false;  // the staged file goes with it; the caller says so
  if (failure) {
    Notify(sink, fmt::format("Cannot write result grid {}: {}", path, *failure));
    return false;
  }
  if (!staged.Commit()) {
    Notify(sink, fmt::format("Cannot write result grid {}: {}", path, staged.Error()));
    return false;
  }
  return true;
}

void CollectWrittenCells(RunCallbacks& callbacks, ResultGrid& grid) {
  callbacks.cellWritten = [&grid, previous = std::move(callbacks.cellWritten)](const BoundaryRecord& cell,
                                                                               const CellResult& result) {
    if (previous) previous(cell, result);
    grid.Add(cell.lon, cell.lat, result.density, result.shape.volume);
    grid.AddMass(cell.lon, cell.lat, CellMass(result));
  };
}

}  // namespace crustdens
