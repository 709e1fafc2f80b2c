// Some consecutive rows of a streamed grid, held as columns (data[ix][iy] by grid row, as a whole
// grid is addressed) so that the topography reads them exactly as it reads a whole grid. Rows are
// added in the file's order and dropped from the other end once nothing needs them; the storage
// grows to about twice the rows held at once and is compacted when the new rows do not fit.
#pragma once

#include <cstdint>
#include <vector>

#include "gridimport/NodeColumns.h"

namespace crustdens {

class RowWindow {
 public:
  // A grid of nx columns and ny rows whose file gives its rows from the north (northFirst) or the
  // south.
  RowWindow(std::uint32_t nx, std::uint32_t ny, bool northFirst)
      : nx_(nx), ny_(ny), northFirst_(northFirst) {}

  // Drops the rows before file row position.
  void DropBefore(std::int64_t position);
  // Adds count file rows from file row first on (count * nx nodes, each row from west to east),
  // on up to threads threads. first follows the last row held, or anything when none is held.
  void Add(const float* rows, std::int64_t first, std::uint32_t count, int threads);

  // The held rows, addressed by grid row; valid until the next Add.
  NodeColumns View() const;
  // File rows [FirstHeld(), EndHeld()) are held.
  std::int64_t FirstHeld() const { return first_; }
  std::int64_t EndHeld() const { return end_; }
  // The most rows the storage ever had room for.
  std::uint64_t PeakCapacityRows() const { return peakCapacity_; }

 private:
  std::int64_t Held() const { return end_ - first_; }
  void MakeRoom(std::uint32_t count);
  void Relocate(std::vector<float>& into, std::int64_t capacity, std::int64_t toSlot) const;

  std::uint32_t nx_, ny_;
  bool northFirst_;
  std::vector<float> nodes_;   // column after column, capacity_ rows each
  std::int64_t capacity_ = 0;  // rows per column
  // Held rows occupy the slots [slot_, slot_ + Held()) of each column, in grid-row order.
  std::int64_t slot_ = 0;
  std::int64_t first_ = 0, end_ = 0;
  std::uint64_t peakCapacity_ = 0;
};

}  // namespace crustdens
