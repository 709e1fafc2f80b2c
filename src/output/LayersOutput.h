// The layers of the written cells as stacked spherical shells for gravity codes (`--layers-output
// FILE.nc`): per cell and counted layer its bottom and top heights (m above the sphere of radius
// 6371001 m) and its density (kg/m3), as top, bottom and density(layer, latitude, longitude) on
// the result grid's cells (ResultGrid's layout: the same longitudes and latitudes of the cell
// centres), NaN where no cell was written, with a `layer` coordinate of the counted layers' names.
// Memory grows with the cells written, one entry per cell of the globe at most, as the result
// grid's.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/MessageSink.h"
#include "density/RunEngine.h"
#include "output/ResultGrid.h"

namespace crustdens {

// The texts of the layers file (and of Python's Result.to_layers()).
inline constexpr const char* kLayersTitle = "Layers of the written cells as spherical shells (tesseroids)";
inline constexpr const char* kLayerTopLongName =
    "height of the layer's top above the sphere of radius 6371001 m";
inline constexpr const char* kLayerBottomLongName =
    "height of the layer's bottom above the sphere of radius 6371001 m";
inline constexpr const char* kLayerDensityLongName = "density of the layer";
inline constexpr const char* kLayersComment =
    "Each cell's counted layers as shells over its longitude and latitude bounds (the cell centre plus and "
    "minus half the cell size), radius = 6371001 m + height. Layers bounded by the model keep its "
    "boundaries; a top the elevation grid sets is solved so that the shell holds the layer's computed "
    "volume. "
    "The model's layer volumes are of two flat triangles a cell, about 1.3e-4 (1-degree cells) to 5e-4 "
    "(2-degree cells) less than the shells of the same boundaries, so those shells weigh that much more "
    "than the run's masses.";

class LayersOutput {
 public:
  explicit LayersOutput(const RunOptions& options);

  // Keeps the stack and the densities of a written cell; a cell written twice keeps its last.
  void Add(const CellPair& pair, const CellResult& result);
  std::size_t CellCount() const { return lattice_.CellCount(); }

  // Writes the file at path (netCDF, whatever its name), a row at a time, staged (StagedFile): it
  // appears only when complete. False after a message naming the file, or without one when cancel
  // was set meanwhile (then no file is left).
  bool Write(const std::string& path, const MessageSink& sink, const std::string& history,
             const std::atomic<bool>* cancel = nullptr) const;

 private:
  RunOptions options_;
  // The counted layers, in layer order.
  std::vector<int> layers_;
  // The cells at their centres, each valued by where its entry starts in values_.
  ResultGrid lattice_;
  WrittenCells slots_;
  std::map<std::uint64_t, std::size_t> entries_;
  // Per cell and counted layer: bottom, top, density.
  std::vector<double> values_;
};

// Has the run hand every cell it writes to layers too, after any listener already set. layers
// must outlive the run.
void CollectLayers(RunCallbacks& callbacks, LayersOutput& layers);

}  // namespace crustdens
