// Gathers the written cells of a run for its density map.
#include "map/MapCollector.h"

#include <utility>

namespace crustdens {

namespace {
constexpr std::size_t kGlobalCellCount = 360 * 180;
}

MapCollector::MapCollector(DensityType densityType) {
  data_.densityType = densityType;
  data_.cells.reserve(kGlobalCellCount);
}

void MapCollector::Add(const BoundaryRecord& boundary, const CellResult& result) {
  if (!result.accepted) return;
  data_.cells.push_back(MapCell{boundary.lon, boundary.lat, result.density});
}

std::function<void(const BoundaryRecord&, const CellResult&)> MapCollector::Callback() {
  return [this](const BoundaryRecord& boundary, const CellResult& result) { Add(boundary, result); };
}

MapData MapCollector::Take(const RunReport& report) {
  MapData taken = std::move(data_);
  taken.weightedDensity = report.weightedDensity;
  taken.showWeightedDensity = true;
  data_ = MapData{};
  data_.densityType = taken.densityType;
  return taken;
}

}  // namespace crustdens
