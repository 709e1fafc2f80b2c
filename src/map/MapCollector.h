// Gathers the cells a run writes, for its density map. Plug Callback() into
// RunCallbacks::cellWritten, and call Take() with the run's report when the run has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "density/RunEngine.h"
#include "map/DensityMap.h"
#include "output/WrittenCells.h"

namespace crustdens {

class MapCollector {
 public:
  explicit MapCollector(DensityType densityType, CellGrid cells = {});
  // Callback() holds this collector's address.
  MapCollector(const MapCollector&) = delete;
  MapCollector& operator=(const MapCollector&) = delete;

  // Keeps the cell when the run accepted it, one per cell of the grid (the last written wins); a
  // centre not on the globe is left out and counted. Calls must not overlap; the run engine
  // makes them one at a time, in output order, possibly on its own thread.
  void Add(const BoundaryRecord& boundary, const CellResult& result);

  // A callable for RunCallbacks::cellWritten that adds to this collector, which must outlive
  // the run.
  std::function<void(const BoundaryRecord&, const CellResult&)> Callback();

  // The map data with the run's weighted density; the collector is empty afterwards. Call it
  // once the run has returned.
  MapData Take(const RunReport& report);

  std::size_t size() const { return cells_.size(); }
  // Written cells left out because their centre is not on the globe.
  std::uint64_t offGlobe() const { return cells_.offGlobe(); }

 private:
  DensityType densityType_;
  WrittenCells cells_;
};

}  // namespace crustdens
