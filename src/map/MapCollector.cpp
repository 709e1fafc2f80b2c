// Gathers the written cells of a run for its density map.
#include "map/MapCollector.h"

#include <utility>

namespace crustdens {

// Filters a run's results down to accepted cells and converts them into the form the map is drawn
// from. Add fills cells_ during the run, directly or through Callback, and Take empties it
// afterwards.
MapCollector::MapCollector(DensityType densityType, CellGrid cells)
    : densityType_(densityType), cells_(cells) {}

void MapCollector::Add(const BoundaryRecord& boundary, const CellResult& result) {
  if (!result.accepted) return;
  cells_.Add(boundary.lon, boundary.lat, result.density);
}

std::function<void(const BoundaryRecord&, const CellResult&)> MapCollector::Callback() {
  return [this](const BoundaryRecord& boundary, const CellResult& result) { Add(boundary, result); };
}

MapData MapCollector::Take(const RunReport& report) {
  MapData taken;
  taken.densityType = densityType_;
  taken.weightedDensity = report.weightedDensity;
  taken.showWeightedDensity = true;
  taken.cellGrid = cells_.Grid();
  taken.cells.reserve(cells_.size());
  cells_.ForEach([&](const WrittenCell& c) { taken.cells.push_back(MapCell{c.lon, c.lat, c.value}); });
  // A new store on the same grid replaces the old one, so cells from this run cannot appear in the
  // next map.
  cells_ = WrittenCells{cells_.Grid()};
  return taken;
}

}  // namespace crustdens
