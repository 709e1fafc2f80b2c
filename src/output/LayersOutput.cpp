// The layers file (see LayersOutput.h). The cells are laid out by an inner ResultGrid, so that the
// layers lie on the very lattice the result grid uses; each cell's value there is where its stack
// is kept. The file is classic netCDF where it fits, 64-bit data (CDF-5) where a variable would
// pass the classic format's 2 GiB.
#include "output/LayersOutput.h"

#include <fmt/format.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/StagedFile.h"
#include "density/CountedLayers.h"
#include "density/LayerNames.h"
#include "density/LayerStack.h"
#include "geometry/CellGeometry.h"

namespace crustdens {

namespace {

constexpr int kValuesPerLayer = 3;  // bottom, top, density
// 2^31 - 4 = 2147483644 bytes, compared with the size of one variable and not of the whole file.
constexpr std::uint64_t kClassicVariableBytes = (std::uint64_t{1} << 31) - 4;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Keeps the first netCDF failure's text; every later call does nothing.
struct NcFile {
  int id = -1;
  // Empty as long as everything has succeeded; this is the only failure flag.
  std::string error;

  // Returns whether all calls so far succeeded, not just this one. The netCDF call in the argument
  // runs before Check is entered, so a caller that must not make it after a failure tests error
  // first.
  bool Check(int status) {
    if (status != NC_NOERR && error.empty()) error = nc_strerror(status);
    return error.empty();
  }
  void Text(int var, const char* name, std::string_view value) {
    if (error.empty()) Check(nc_put_att_text(id, var, name, value.size(), value.data()));
  }
  void Double(int var, const char* name, double value) {
    if (error.empty()) Check(nc_put_att_double(id, var, name, NC_DOUBLE, 1, &value));
  }
  // Gives -1 after a failure. Callers may pass that id on, since Text and Double do nothing once
  // error is set.
  int Variable(const char* name, nc_type type, std::span<const int> dims) {
    int var = -1;
    if (error.empty()) Check(nc_def_var(id, name, type, static_cast<int>(dims.size()), dims.data(), &var));
    return var;
  }
};

void DefineCoordinate(NcFile& nc, int var, const char* name, const char* units, const char* axis) {
  nc.Text(var, "long_name", name);
  nc.Text(var, "standard_name", name);
  nc.Text(var, "units", units);
  nc.Text(var, "axis", axis);
}

int DefineField(NcFile& nc, const char* name, std::span<const int> dims, const char* longName,
                const char* units) {
  const int var = nc.Variable(name, NC_DOUBLE, dims);
  // netCDF wants _FillValue in the variable's own type, hence a double here for an NC_DOUBLE
  // variable.
  nc.Double(var, "_FillValue", kNaN);
  nc.Text(var, "long_name", longName);
  nc.Text(var, "units", units);
  return var;
}

std::vector<double> Centres(const CellGrid& cells, double first, std::size_t count) {
  std::vector<double> centres(count);
  for (std::size_t i = 0; i < count; ++i) centres[i] = cells.Centre(first, static_cast<std::int64_t>(i));
  return centres;
}

// The variables' definitions; the ids of bottom, top and density.
std::array<int, kValuesPerLayer> DefineLayersFile(NcFile& nc, const ResultGridLayout& layout,
                                                  const std::vector<int>& layers,
                                                  const std::string& history) {
  // Starts at 1 because a netCDF dimension defined with length 0 is the unlimited one. The layer
  // dimension below is kept at 1 or more for the same reason when no layer is counted.
  std::size_t longest = 1;
  for (const int k : layers) longest = std::max(longest, kLayerNames[static_cast<std::size_t>(k)].size());
  int layerDim = -1, lengthDim = -1, latDim = -1, lonDim = -1;
  nc.Check(nc_def_dim(nc.id, "layer", std::max<std::size_t>(layers.size(), 1), &layerDim));
  if (nc.error.empty()) nc.Check(nc_def_dim(nc.id, "layer_name_length", longest, &lengthDim));
  if (nc.error.empty()) nc.Check(nc_def_dim(nc.id, "latitude", layout.Rows(), &latDim));
  if (nc.error.empty()) nc.Check(nc_def_dim(nc.id, "longitude", layout.Columns(), &lonDim));
  const int nameDims[2] = {layerDim, lengthDim};
  const int names = nc.Variable("layer", NC_CHAR, nameDims);
  nc.Text(names, "long_name", kLayerLongName);
  nc.Text(names, "_Encoding", "utf-8");
  DefineCoordinate(nc, nc.Variable("latitude", NC_DOUBLE, std::span(&latDim, 1)), "latitude", "degrees_north",
                   "Y");
  DefineCoordinate(nc, nc.Variable("longitude", NC_DOUBLE, std::span(&lonDim, 1)), "longitude",
                   "degrees_east", "X");
  // Slowest dimension first; the start and count arrays in WriteLayerRows follow this order.
  const int dims[3] = {layerDim, latDim, lonDim};
  const int bottom = DefineField(nc, "bottom", dims, kLayerBottomLongName, "m");
  nc.Text(bottom, "positive", "up");
  const int top = DefineField(nc, "top", dims, kLayerTopLongName, "m");
  nc.Text(top, "positive", "up");
  const int density = DefineField(nc, "density", dims, kLayerDensityLongName, "kg m-3");
  nc.Text(NC_GLOBAL, "Conventions", kResultGridConventions);
  nc.Text(NC_GLOBAL, "title", kLayersTitle);
  if (!history.empty()) nc.Text(NC_GLOBAL, "history", history);
  nc.Text(NC_GLOBAL, "comment", kLayersComment);
  nc.Double(NC_GLOBAL, "sphere_radius", kEarthRadius);
  nc.Double(NC_GLOBAL, "cell_size", layout.cells.Size());
  // Ends define mode: the definitions above have to come before it, and the values can be written
  // only after it.
  if (nc.error.empty()) nc.Check(nc_enddef(nc.id));
  // Bottom, top, density is also the order Add stores them in, so one index serves both the
  // variable and the offset within an entry.
  return {bottom, top, density};
}

void PutLayerNames(NcFile& nc, const std::vector<int>& layers) {
  int names = -1, lengthDim = -1;
  std::size_t longest = 0;
  if (!nc.Check(nc_inq_varid(nc.id, "layer", &names)) ||
      !nc.Check(nc_inq_dimid(nc.id, "layer_name_length", &lengthDim)) ||
      !nc.Check(nc_inq_dimlen(nc.id, lengthDim, &longest)))
    return;
  for (std::size_t j = 0; j < layers.size() && nc.error.empty(); ++j) {
    std::string padded(kLayerNames[static_cast<std::size_t>(layers[j])]);
    // Each name fills a fixed-width row of characters, so shorter ones are padded with NULs: with
    // a longest name of 12 bytes, a 5-byte name gets 7.
    padded.resize(longest, '\0');
    const std::size_t start[2] = {j, 0}, count[2] = {1, longest};
    nc.Check(nc_put_vara_text(nc.id, names, start, count, padded.data()));
  }
}

// Defines the file and fills it a row at a time from each cell's entry in values.
void WriteLayerRows(NcFile& nc, const ResultGridRows& rows, const std::vector<int>& layers,
                    const std::vector<double>& values, const std::string& history) {
  const ResultGridLayout& layout = rows.layout;
  const auto vars = DefineLayersFile(nc, layout, layers, history);
  int latVar = -1, lonVar = -1;
  if (nc.Check(nc_inq_varid(nc.id, "latitude", &latVar)) &&
      nc.Check(nc_inq_varid(nc.id, "longitude", &lonVar))) {
    nc.Check(nc_put_var_double(nc.id, latVar, Centres(layout.cells, -90.0, layout.Rows()).data()));
    if (nc.error.empty())
      nc.Check(nc_put_var_double(nc.id, lonVar, Centres(layout.cells, layout.west, layout.Columns()).data()));
  }
  PutLayerNames(nc, layers);
  // entry holds one row of offsets into values and is kept apart from row, which is refilled from
  // it for each layer and each of the three variables.
  std::vector<double> entry(layout.Columns()), row(layout.Columns());
  for (std::size_t r = 0; r < layout.Rows() && nc.error.empty(); ++r) {
    // Leaves error empty, so Write has to ask rows.Cancelled() itself to tell a cancel from a
    // complete file.
    if (rows.Cancelled()) return;
    rows.fill(r, entry);
    for (std::size_t j = 0; j < layers.size(); ++j) {
      for (int v = 0; v < kValuesPerLayer && nc.error.empty(); ++v) {
        for (std::size_t c = 0; c < row.size(); ++c) {
          // NaN marks a column without a cell and must be caught before the cast, which is
          // undefined for NaN. Otherwise the index is entry start + 3 * layer + variable: with
          // three counted layers the third cell starts at 18, and the density (2) of its second
          // layer (1) is values[18 + 3 + 2] = values[23].
          row[c] = std::isnan(entry[c]) ? kNaN
                                        : values[static_cast<std::size_t>(entry[c]) + j * kValuesPerLayer +
                                                 static_cast<std::size_t>(v)];
        }
        const std::size_t start[3] = {j, r, 0}, count[3] = {1, 1, row.size()};
        nc.Check(nc_put_vara_double(nc.id, vars[static_cast<std::size_t>(v)], start, count, row.data()));
      }
    }
  }
}

}  // namespace

// The list of counted layers is fixed here, in ascending order, and sets the width of every entry:
// three doubles per layer. Adding to it later would break the offsets already handed out.
LayersOutput::LayersOutput(const RunOptions& options)
    : options_(options), lattice_(options.cells), slots_(options.cells) {
  const LayerFlags counted = CountedLayers(options);
  for (int k = 0; k < kLayerCount; ++k) {
    if (counted[k]) layers_.push_back(k);
  }
}

void LayersOutput::Add(const CellPair& pair, const CellResult& result) {
  const double lon = pair.boundary.lon, lat = pair.boundary.lat;
  // slots_ is never filled; it only turns a position into the key of entries_.
  const std::optional<std::uint64_t> slot = slots_.SlotOf(lon, lat);
  if (!slot) {
    lattice_.Add(lon, lat, kNaN);  // counted as off the globe
    return;
  }
  // A new cell is given the present end of values_ as its start. A cell written again finds its
  // old start, so its entry is overwritten in place and values_ does not grow.
  const auto [at, added] = entries_.try_emplace(*slot, values_.size());
  if (added) values_.resize(values_.size() + layers_.size() * kValuesPerLayer);
  const LayerStack stack = CellLayerStack(options_, pair.boundary, result.shape);
  const std::array<double, kLayerCount> density = LayerDensities(options_, pair.density);
  // Taken only after the resize above, which may move the storage.
  double* entry = values_.data() + at->second;
  for (const int k : layers_) {
    *entry++ = stack[k].bottom;
    *entry++ = stack[k].top;
    *entry++ = density[k];
  }
  // The lattice carries the offset as if it were the cell's density. A double holds whole numbers
  // exactly up to 2^53, so the offset survives the trip and the cast back in WriteLayerRows.
  lattice_.Add(lon, lat, static_cast<double>(at->second));
}

// Lays out the lattice, fills a staged file and commits it last; each earlier return leaves the
// staged file uncommitted.
bool LayersOutput::Write(const std::string& path, const MessageSink& sink, const std::string& history,
                         const std::atomic<bool>* cancel) const {
  const auto fail = [&](const std::string& why) {
    Notify(sink, fmt::format("Cannot write layers_ file {}: {}", path, why));
    return false;
  };
  if (lattice_.OffGlobeCount() > 0) Notify(sink, OffGlobeText(lattice_.OffGlobeCount(), "layers_ file"));
  ResultGridRows rows;
  rows.cancel = cancel;
  // A cell that is not a centre of the grid ends the write here; Rows has already sent the
  // message.
  if (!lattice_.Rows(rows, sink)) return false;
  const ResultGridLayout& layout = rows.layout;
  StagedFile staged(path, InPlaceTargets::Refused);
  if (!staged.Ok()) return fail(staged.Error());
  // Sized for one of the three equal variables. Cells of 0.05 degrees make 7200 * 3600 * 8 =
  // 207360000 bytes a layer, so ten layers fit the classic format and eleven need CDF-5.
  const bool classic = std::uint64_t{layout.Columns()} * layout.Rows() *
                           std::max<std::size_t>(layers_.size(), 1) * sizeof(double) <=
                       kClassicVariableBytes;
  NcFile nc;
  if (nc.Check(nc_create(staged.WritePath().c_str(), NC_CLOBBER | (classic ? 0 : NC_64BIT_DATA), &nc.id))) {
    WriteLayerRows(nc, rows, layers_, values_, history);
    // Runs after a failed or cancelled fill too, so the file is always closed once created. Check
    // keeps the earlier error if there is one, and a failure of the close itself counts as well.
    nc.Check(nc_close(nc.id));
  }
  // Asked before the error, so a cancelled write stays silent even if netCDF failed too.
  if (rows.Cancelled()) return false;
  if (!nc.error.empty()) return fail(nc.error);
  // Has to follow nc_close, which finishes writing the file.
  if (!staged.Commit()) return fail(staged.Error());
  return true;
}

void CollectLayers(RunCallbacks& callbacks, LayersOutput& layers) {
  // The listener already set is moved into the new one before being replaced, so calling this for
  // two outputs feeds both. layers is held by reference.
  callbacks.cellPairWritten = [&layers, previous = std::move(callbacks.cellPairWritten)](
                                  const CellPair& pair, const CellResult& result) {
    if (previous) previous(pair, result);
    layers.Add(pair, result);
  };
}

}  // namespace crustdens
