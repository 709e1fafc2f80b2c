// The held rows of a streamed grid. In slot order the rows run from south to north in every case:
// a file that starts in the south fills the slots upwards and frees them from the bottom, one that
// starts in the north fills them downwards and frees them from the top.
#include "gridimport/RowWindow.h"

#include <omp.h>

#include <algorithm>
#include <cstring>

#include "gridimport/RowBlocks.h"

namespace crustdens {

NodeColumns RowWindow::View() const {
  // Grid row g lies in slot g - firstRow.
  const std::int64_t lowestGridRow = northFirst_ ? ny_ - end_ : first_;
  return NodeColumns{const_cast<float*>(nodes_.data()), static_cast<std::uint32_t>(capacity_),
                     lowestGridRow - slot_};
}

void RowWindow::DropBefore(std::int64_t position) {
  if (position <= first_) return;
  if (position >= end_) {
    first_ = end_ = position;
    slot_ = northFirst_ ? capacity_ : 0;
    return;
  }
  // From the south the dropped rows are the lowest slots; from the north the highest.
  if (!northFirst_) slot_ += position - first_;
  first_ = position;
}

void RowWindow::Relocate(std::vector<float>& into, std::int64_t capacity, std::int64_t toSlot) const {
  const std::int64_t held = Held();
  // Nothing held: the storage may not exist yet, and memmove takes no null pointer even for 0 bytes.
  if (held == 0) return;
  for (std::uint32_t c = 0; c < nx_; ++c) {
    std::memmove(into.data() + c * capacity + toSlot, nodes_.data() + c * capacity_ + slot_,
                 static_cast<std::size_t>(held) * sizeof(float));
  }
}

void RowWindow::MakeRoom(std::uint32_t count) {
  const std::int64_t held = Held();
  const std::int64_t free = northFirst_ ? slot_ : capacity_ - (slot_ + held);
  if (free >= count) return;
  if (capacity_ - held >= count && capacity_ - held >= held) {
    // Compacted to the far end: the free slots then outnumber the held rows, so compaction moves
    // each row about once.
    const std::int64_t to = northFirst_ ? capacity_ - held : 0;
    if (to != slot_) Relocate(nodes_, capacity_, to);
    slot_ = to;
    return;
  }
  const std::int64_t capacity = 2 * (held + count);
  std::vector<float> grown(static_cast<std::size_t>(capacity) * nx_);
  const std::int64_t to = northFirst_ ? capacity - held : 0;
  Relocate(grown, capacity, to);
  nodes_.swap(grown);
  capacity_ = capacity;
  slot_ = to;
  peakCapacity_ = std::max<std::uint64_t>(peakCapacity_, static_cast<std::uint64_t>(capacity_));
}

void RowWindow::Add(const float* rows, std::int64_t first, std::uint32_t count, int threads) {
  if (count == 0) return;
  if (Held() == 0) {
    first_ = end_ = first;
    slot_ = northFirst_ ? capacity_ : 0;
  }
  MakeRoom(count);
  if (northFirst_) slot_ -= count;
  end_ += count;
  const NodeColumns view = View();
  const auto gridRow = [this](std::int64_t fileRow) { return northFirst_ ? ny_ - 1 - fileRow : fileRow; };
  // Parts of the rows side by side: each part writes its own rows of every column.
  const int parts = std::max(1, std::min<int>(threads, static_cast<int>(count)));
#pragma omp parallel for schedule(static) num_threads(parts) if (parts > 1)
  for (int p = 0; p < parts; ++p) {
    const std::uint32_t from = static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) * p / parts);
    const std::uint32_t to = static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) * (p + 1) / parts);
    StoreRowsInColumns(
        view, rows + static_cast<std::size_t>(from) * nx_, nx_, gridRow(first + from), to - from,
        [](float v) { return v; }, northFirst_);
  }
}

}  // namespace crustdens
