// Whole rows from the node text of a text grid.
#include "grid/source/TextGridRows.h"

#include <algorithm>

namespace crustdens {

// Adds batches to the kept partial row until at least one row is whole; nodes points into rows_,
// which the next call overwrites.
bool TextGridRows::ReadRows(std::uint32_t first, std::uint32_t& rows, const float*& nodes) {
  const std::size_t nx = header_.nx;
  rows_.assign(partial_.begin(), partial_.end());
  partial_.clear();
  while (rows_.size() < nx) {
    const std::span<const float> batch = nodes_.Next();
    if (batch.empty()) {
      Notify(NodeTextFaultMessage(Path(), nodes_.Fault(), header_.nx, header_.ny));
      return false;
    }
    rows_.insert(rows_.end(), batch.begin(), batch.end());
  }
  // With nx 100, 30 kept nodes and a batch of 250 make 280: 2 whole rows, and 80 nodes kept for
  // the next call.
  const std::size_t whole = rows_.size() / nx;
  partial_.assign(rows_.begin() + static_cast<std::ptrdiff_t>(whole * nx), rows_.end());
  rows_.resize(whole * nx);
  // first must not exceed ny: the unsigned difference would wrap and the cap on rows would be
  // lost.
  rows = static_cast<std::uint32_t>(std::min<std::size_t>(whole, header_.ny - first));
  nodes = rows_.data();
  return true;
}

void TextGridRows::FinishStatistics() {
  const NodeTally& tally = nodes_.Tally();
  header_.blankCount = tally.blanks;
  if (statisticsSetZ_) {
    header_.zmin = tally.zmin;
    header_.zmax = tally.zmax;
    header_.zrange = header_.zmax - header_.zmin;
  }
  tally.stats.Finish(header_.zmean, header_.zstddev);
}

}  // namespace crustdens
