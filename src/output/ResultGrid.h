// The per-cell densities of a run as a grid of the model's cells, written in the format its
// file name says: a CF netCDF file (.nc: longitude and latitude of the cell centres, NaN where
// no cell was written) that GMT, GDAL, xarray and QGIS read as a geographic grid, a GeoTIFF
// (.tif, .tiff) or a Surfer 7 grid (.grd). The netCDF file also holds the cells' nine layer
// volumes, when they were given, as layer_volume(layer, lat, lon), unless they would exceed the
// 2 GiB a classic netCDF variable may take (cells finer than about 3.6 arc-minutes: a message
// says so), and their masses (kg) and loads (kg m-2) when given; the other formats hold the
// density alone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/MessageSink.h"
#include "density/RunEngine.h"
#include "density/RunTypes.h"
#include "output/WrittenCells.h"

namespace crustdens {

// The grid's coordinate reference system: longitude and latitude on WGS 84, as OGC WKT.
inline constexpr const char* kResultGridWkt =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,AUTHORITY[\"EPSG\","
    "\"7030\"]],AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],"
    "UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],AXIS[\"Latitude\",NORTH],"
    "AXIS[\"Longitude\",EAST],AUTHORITY[\"EPSG\",\"4326\"]]";

// The netCDF grid's conventions and the long name of its density.
inline constexpr const char* kResultGridConventions = "CF-1.7";
inline constexpr const char* kDensityLongName = "volume-weighted mean density";

// The texts of the netCDF grid's layer volumes and their layer coordinate.
inline constexpr const char* kLayerVolumeLongName =
    "volume of the layer in the cell, as its density used it (0: not computed)";
inline constexpr const char* kLayerLongName = "layer of the model, from the top";

// The texts of the netCDF grid's masses and loads (SI units: kg, kg m-2).
inline constexpr const char* kMassLongName = "mass of the counted layers in the cell";
inline constexpr const char* kLoadLongName =
    "load of the counted layers: their mass over the cell's area on the sphere of radius 6371001 m";

enum class ResultGridFormat { NetCdf, GeoTiff, Surfer7 };

// The extensions a result grid's file may have, for messages.
inline constexpr const char* kResultGridExtensions = ".nc (netCDF), .tif or .tiff (GeoTIFF), .grd (Surfer 7)";

// The format named by the path's extension, in any case; empty for any other extension.
std::optional<ResultGridFormat> ResultGridFormatOf(const std::string& path);

// Why a grid of these cells cannot be written in the format, as the end of a sentence; empty when
// it can. A Surfer 7 grid gives its spacing as the span over the nodes but one, so it needs two
// rows: cells of 180 degrees, one row, would leave it without a spacing.
std::optional<std::string> ResultGridCellsProblem(ResultGridFormat format, const CellGrid& cells);

// "Volume-weighted mean density per 1 x 1 degree cell", with the size of the grid's cells.
std::string ResultGridTitle(const CellGrid& cells);

struct ResultGridText {
  std::string title = {};  // empty: ResultGridTitle of the grid's cells
  std::string history;     // e.g. the command that made it
  std::string units = "g/cm3";
};

// The layout of the grid: the cell grid's columns from `west` and its rows from -90.
struct ResultGridLayout {
  CellGrid cells;
  double west = -180.0;  // -180 or 0: the cells' own longitude convention

  std::size_t Columns() const { return static_cast<std::size_t>(cells.Columns()); }
  std::size_t Rows() const { return static_cast<std::size_t>(cells.Rows()); }
};

// The rows of a laid-out grid, handed to the writers one at a time so that the whole grid is
// never held: a fine cell grid of the globe (21600 x 10800 cells) would take 1.9 GB as doubles.
struct ResultGridRows {
  ResultGridLayout layout;
  // The least and greatest value written; low > high when no cell was written.
  double low = 0.0;
  double high = -1.0;
  // Fills values (layout.Columns() of them) with row `row`, counted from the south: NaN where no
  // cell was written.
  std::function<void(std::size_t row, std::span<double> values)> fill;
  // The same for the volume of one layer (0 to 8) of the cells; empty when the grid holds no layer
  // volumes.
  std::function<void(std::size_t row, int layer, std::span<double> values)> fillLayerVolume;
  // The same for the cells' masses (kg) and loads (kg/m2); empty when the grid holds no masses.
  std::function<void(std::size_t row, std::span<double> values)> fillMass;
  std::function<void(std::size_t row, std::span<double> values)> fillLoad;
  // Set from another thread (Ctrl-C) to stop writing between rows.
  const std::atomic<bool>* cancel = nullptr;

  bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

class ResultGrid {
 public:
  explicit ResultGrid(CellGrid cells = {}) : cells_(cells) {}

  // Records one written cell at its centre. A cell written twice keeps its last density; a
  // centre not on the globe is left out and counted.
  void Add(double lon, double lat, double density) { cells_.Add(lon, lat, density); }
  // The same, keeping the cell's nine layer volumes (m3) for the netCDF grid.
  void Add(double lon, double lat, double density, const LayerVolumes& volumes);
  // Keeps the mass (kg) of a cell added, for the netCDF grid's mass and load.
  void AddMass(double lon, double lat, double mass);
  std::size_t CellCount() const { return cells_.size(); }
  std::uint64_t OffGlobeCount() const { return cells_.offGlobe(); }

  // The grid of the cells added so far: row-major from the south-west cell, NaN where no cell
  // was written. False after a message when a cell is not the centre of a cell of the grid.
  bool Rasterise(ResultGridLayout& layout, std::vector<double>& values, const MessageSink& sink) const;

  // The same grid a row at a time (see ResultGridRows): what a writer holds is one row.
  bool Rows(ResultGridRows& rows, const MessageSink& sink) const;

  // Writes the grid to path in the format of its extension, a row at a time; the file appears only
  // when complete (see StagedFile.h; a target that is not a regular file is refused). False after a
  // message naming the file, or, without a message, when cancel was set meanwhile: the temporary
  // file is then removed and a file at path stays as it was.
  bool Write(const std::string& path, const MessageSink& sink, const ResultGridText& text = {},
             const std::atomic<bool>* cancel = nullptr) const;

 private:
  // Where each cell lies in the layout; false after a message when a cell is not a centre.
  bool Layout(ResultGridLayout& layout, const MessageSink& sink) const;
  // Row `row` of the layout: each written cell's value(cell) in its column, NaN elsewhere.
  template <typename Value>
  void FillRow(const ResultGridLayout& layout, std::size_t row, std::span<double> values, Value value) const;

  WrittenCells cells_;
  // The layer volumes of the cells added with them, by the slot that keeps the cell.
  std::map<std::uint64_t, LayerVolumes> volumes_;
  // The masses of the cells added with them, by slot.
  std::map<std::uint64_t, double> masses_;
};

// Has the run hand every cell it writes to grid too, with its layer volumes and mass, after any listener
// already set (a map, say: both get every cell). The grid must outlive the run.
void CollectWrittenCells(RunCallbacks& callbacks, ResultGrid& grid);

}  // namespace crustdens
