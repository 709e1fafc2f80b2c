// The band scheduler of a run over a streamed grid: every cell's outcome computed as soon as the grid
// rows its window needs have been read, the grid read once from its first row to its last, and only
// the rows that some cell still waiting needs kept. The next block of rows is read while the cells
// of the current one are computed: one thread of the team reads, then joins the others on the cells
// still left, so that no core waits for the reader and none is shared with it. Where the source
// keeps its previous block, the current block is also stored into the held rows while the next is
// read.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "gridimport/GridRows.h"
#include "gridimport/RowWindow.h"

namespace crustdens {

// The file rows a cell needs, first to last; empty (last < first) when it needs none.
struct RowSpan {
  std::int64_t first = 0;
  std::int64_t last = -1;
  bool Empty() const { return last < first; }
};

enum class StreamEnd { Completed, Failed, Cancelled };

struct BandCallbacks {
  // Called before the cells of a band are computed, once their rows are held: window.View()
  // addresses them until the next call.
  std::function<void()> rowsHeld;
  // Computes one cell (an index into the needs); called side by side for the cells of a band.
  std::function<void(std::uint32_t)> compute;
  // Asked before each block of rows; true stops the stream.
  std::function<bool()> cancelled;
  // The fraction of the grid's rows read.
  std::function<void(double)> progress;
};

// Streams every row of source once into window. Failed when the source found its file damaged
// (its message said why); every cell was then computed or not, as far as the rows went.
StreamEnd StreamGridBands(GridRowSource& source, RowWindow& window, const std::vector<RowSpan>& needs,
                          int threads, const BandCallbacks& callbacks);

}  // namespace crustdens
