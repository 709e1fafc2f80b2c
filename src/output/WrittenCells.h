// The cells a run writes, kept one value per cell of the model's cell grid for the map and the
// result grid: however many lines a model has and whatever numbers they hold, the store never
// holds more than one value per cell of the globe (720 / size x 180 / size slots, longitudes from
// -360 to 360), grows only with the cells written, and nothing loops over a value taken from a
// line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "geometry/CellGrid.h"

namespace crustdens {

// Whether a cell centre lies on the globe: latitude within +-90, longitude finite and within
// +-360 (models use -180..180 or 0..360 longitudes).
bool CentreOnGlobe(double lon, double lat);

// What a map or grid says of the cells left out: "2 cells whose centre is not on the globe
// (latitude beyond +-90, longitude not finite or beyond +-360) are left out of the <what>".
std::string OffGlobeText(std::uint64_t count, std::string_view what);

// One written cell: its centre and its value.
struct WrittenCell {
  double lon = 0.0;
  double lat = 0.0;
  double value = 0.0;
};

class WrittenCells {
 public:
  explicit WrittenCells(CellGrid cells = {}) : grid_(cells) {}

  const CellGrid& Grid() const { return grid_; }

  // Keeps the cell in the slot of the grid cell that holds its centre; a later cell in the same
  // slot replaces it. A centre not on the globe is left out and counted.
  void Add(double lon, double lat, double value);

  // Calls visit(const WrittenCell&) for every kept cell, south to north, west to east.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const auto& [slot, cell] : cells_) visit(cell);
  }

  // Calls visit(const WrittenCell&) for the kept cells of one row of slots (see RowOf), west to
  // east.
  template <typename Visit>
  void ForEachInRow(std::uint64_t row, Visit visit) const {
    const std::uint64_t columns = SlotColumns();
    for (auto at = cells_.lower_bound(row * columns); at != cells_.end() && at->first < (row + 1) * columns;
         ++at)
      visit(at->second);
  }
  // The row of slots, from latitude -90, that keeps a cell at latitude lat (on the globe).
  std::uint64_t RowOf(double lat) const;
  // The slot that keeps a cell at this centre, for data kept beside the value; empty for a
  // centre not on the globe.
  std::optional<std::uint64_t> SlotOf(double lon, double lat) const;

  std::size_t size() const { return cells_.size(); }
  bool empty() const { return cells_.empty(); }
  std::uint64_t offGlobe() const { return offGlobe_; }

 private:
  std::uint64_t SlotColumns() const { return static_cast<std::uint64_t>(2 * grid_.Columns()); }

  CellGrid grid_;
  // By slot: row from latitude -90 times the columns from longitude -360, plus the column.
  std::map<std::uint64_t, WrittenCell> cells_;
  std::uint64_t offGlobe_ = 0;
};

}  // namespace crustdens
