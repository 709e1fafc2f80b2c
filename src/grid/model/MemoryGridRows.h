// A grid held whole in memory read as a source of rows: what a caller that already holds its
// nodes (a script passing arrays, a test) hands to a run in place of a file.
#pragma once

#include <memory>
#include <vector>

#include "grid/model/GridImport.h"
#include "grid/source/GridRowSource.h"

namespace crustdens {

class MemoryGridRows final : public GridRowSource {
 public:
  // Gives the rows of grid (which must outlive this) rowsPerBlock at a time, from the south or,
  // with northFirst, from the north. The header is the grid's, statistics included. With
  // keepPrevious, a block stays valid through the next call, as with the file readers that fill
  // two buffers in turn; without, as with those that fill one.
  MemoryGridRows(const GridImport& grid, std::uint32_t rowsPerBlock, bool northFirst = false,
                 bool keepPrevious = true);

  bool KeepsPreviousBlock() const override { return keepPrevious_; }

 private:
  bool ReadRows(std::uint32_t first, std::uint32_t& rows, const float*& nodes) override;
  void FinishStatistics() override {}

  const GridImport& grid_;
  std::uint32_t rowsPerBlock_;
  bool keepPrevious_;
  std::vector<float> rows_, previous_;
};

}  // namespace crustdens
