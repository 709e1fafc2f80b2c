// The rows of a binary grid whose rows of nx elements follow one another from a data offset, read
// a block of rows at a time (Surfer 6 and Surfer 7 grids). What an element means (its node, its
// blank test, its part in zmin and zmax) is the format's own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/MessageSink.h"
#include "grid/GridHeader.h"
#include "grid/kernels/BlockStatistics.h"
#include "grid/source/BinaryFile.h"
#include "grid/source/GridFile.h"
#include "grid/source/GridRowSource.h"
#include "grid/source/RowBlocks.h"

namespace crustdens {

template <class T>
class BinaryRows : public GridRowSource {
 public:
  // The readers make their rows only once NodesFitInFile passed.
  bool HoldsEveryNode() const override { return file_->Size().has_value(); }

 protected:
  BinaryRows(std::unique_ptr<GridFile> file, const MessageSink& sink, const GridHeader& header,
             std::uint64_t dataOffset)
      : GridRowSource(file->Path(), sink), file_(std::move(file)), dataOffset_(dataOffset) {
    header_ = header;
    perBlock_ = RowsPerBlock(header_.nx, sizeof(T), header_.ny);
  }

  // The elements of the block of rows from file row first on, rows cut to a block; null after a
  // message when the file ends first. Valid until the next call; the reader may change them in
  // place.
  T* ReadRaw(std::uint32_t first, std::uint32_t& rows) {
    const std::uint32_t nx = header_.nx;
    rows = std::min(rows, perBlock_);
    const std::uint64_t offset = dataOffset_ + sizeof(T) * static_cast<std::uint64_t>(nx) * first;
    std::size_t arrived = 0;
    if (!ReadElements(*file_, offset, static_cast<std::size_t>(rows) * nx, raw_, &arrived)) {
      Notify(GridEndsInRow(Path(), first + 1 + static_cast<std::uint32_t>(arrived / nx), header_.ny));
      return nullptr;
    }
    return raw_.data();
  }

  // The statistics of the blocks read so far.
  BlockStatistics sums_;

 private:
  std::unique_ptr<GridFile> file_;
  std::uint64_t dataOffset_;
  std::uint32_t perBlock_ = 1;
  std::vector<T> raw_;
};

}  // namespace crustdens
