// Block-by-block reading of a row source, with the statistics finished after the last row.
#include "grid/source/GridRowSource.h"

#include <cstddef>

namespace crustdens {

// Hands out blocks in file order by advancing rowsRead_ by what ReadRows delivers; a failure is
// latched, so later calls return no rows without reading again.
RowBlock GridRowSource::NextRows() {
  if (failed_ || rowsRead_ >= header_.ny) return {};
  std::uint32_t rows = header_.ny - rowsRead_;
  const float* nodes = nullptr;
  if (!ReadRows(rowsRead_, rows, nodes) || rows == 0) {
    failed_ = true;
    return {};
  }
  const RowBlock block{nodes, rowsRead_, rows};
  rowsRead_ += rows;
  if (rowsRead_ == header_.ny && !finished_) {
    FinishStatistics();
    finished_ = true;
  }
  return block;
}

RowBlock GridRowSource::NextKeptRows() {
  RowBlock block = NextRows();
  if (!block || KeepsPreviousBlock()) return block;
  std::vector<float>& copy = kept_[keptTurn_];
  // The turn flips between 0 and 1, so the next copy goes to the other buffer and this one
  // survives that call.
  keptTurn_ ^= 1;
  copy.assign(block.nodes, block.nodes + static_cast<std::size_t>(block.rows) * header_.nx);
  block.nodes = copy.data();
  return block;
}

}  // namespace crustdens
