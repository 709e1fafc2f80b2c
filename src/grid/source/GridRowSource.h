// A grid file read as a source of rows: the header first (geometry, blank convention, the order of
// the file's rows), then whole rows in the file's own order, a block at a time, with the statistics
// of the nodes gathered as the rows pass. Nothing here holds more than a block of rows, so a grid
// of any size can be read in bounded memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/MessageSink.h"
#include "grid/GridHeader.h"

namespace crustdens {

// A block of whole rows, in the file's order, each row from west to east; valid until the next
// call for rows.
struct RowBlock {
  const float* nodes = nullptr;
  std::uint32_t firstRow = 0;  // in file order: 0 is the file's first row
  std::uint32_t rows = 0;
  explicit operator bool() const { return rows != 0; }
};

class GridRowSource {
 public:
  virtual ~GridRowSource() = default;

  const GridHeader& Header() const { return header_; }
  // Whether the file's first row is the northern one (otherwise the southern one).
  bool NorthFirst() const { return northFirst_; }
  // Grid row (0 the southern) of file row r.
  std::uint32_t GridRow(std::uint32_t fileRow) const {
    return northFirst_ ? header_.ny - 1 - fileRow : fileRow;
  }

  // The next block of rows; no rows once every row was read, or when the file turned out to be
  // damaged (then after a message naming the file, and Failed() is true). The statistics of the
  // header are complete once the last block was taken and the next call gave no rows.
  RowBlock NextRows();
  // The same, but the block stays valid through the next call as well, so that it can be worked on
  // while the next one is read: a reader that reuses one buffer has its block copied into one of
  // two buffers kept here.
  RowBlock NextKeptRows();
  bool Failed() const { return failed_; }
  bool Done() const { return rowsRead_ == header_.ny || failed_; }
  // Whether a block stays valid through the next call for rows as well (the source fills two
  // buffers in turn).
  virtual bool KeepsPreviousBlock() const { return false; }
  // True when the file was found long enough for every node its header claims (a binary file of
  // fixed-size nodes whose length is known), so that storage may be sized by the header before the
  // rows are read. A text or compressed file can claim any number of nodes.
  virtual bool HoldsEveryNode() const { return false; }
  std::uint32_t RowsRead() const { return rowsRead_; }

 protected:
  GridRowSource(std::string path, MessageSink sink) : path_(std::move(path)), sink_(std::move(sink)) {}

  // Reads the block of rows from file row first on (at most rows); false after a message when the
  // file is damaged. Called in file order.
  virtual bool ReadRows(std::uint32_t first, std::uint32_t& rows, const float*& nodes) = 0;
  // Completes the statistics after the last row.
  virtual void FinishStatistics() = 0;

  void Notify(std::string_view text) const { crustdens::Notify(sink_, text); }
  const std::string& Path() const { return path_; }

  GridHeader header_;
  bool northFirst_ = false;

 private:
  std::string path_;
  MessageSink sink_;
  std::uint32_t rowsRead_ = 0;
  std::vector<float> kept_[2];  // NextKeptRows' copies, in turn
  int keptTurn_ = 0;
  bool failed_ = false;
  bool finished_ = false;
};

}  // namespace crustdens
