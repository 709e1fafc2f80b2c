// Reads a text grid file: header lines through a small buffer, then the rest of the file in
// large pieces straight into the caller's buffers. Plain reads into buffers that stay in cache
// are several times faster here than faulting in a memory map of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grid/source/GridFile.h"

namespace crustdens {

class TextBlockReader {
 public:
  static constexpr std::size_t kLineBufferBytes = std::size_t{64} << 10;

  TextBlockReader();
  // Reads the open file from its start; the file must outlive the reader.
  explicit TextBlockReader(GridFile& file);
  ~TextBlockReader();
  TextBlockReader(const TextBlockReader&) = delete;
  TextBlockReader& operator=(const TextBlockReader&) = delete;

  // Opens the file at path for this reader alone; false when it cannot be opened for reading.
  bool Open(const std::string& path);

  // The next line including its line end, without consuming it; nothing at the end of the file
  // or when the line is longer than maxBytes (at most kLineBufferBytes). A UTF-8 byte-order mark
  // at the start of the file is no part of the first line.
  std::optional<std::string_view> PeekLine(std::size_t maxBytes);
  // Consumes the line PeekLine returned last.
  void ConsumeLine();
  // Lines consumed so far.
  std::uint64_t LinesConsumed() const { return linesConsumed_; }

  // Copies up to bytes of the unconsumed text into the buffer, the buffered lines first; less
  // only at the end of the file (or when the file cannot be read further).
  std::size_t Read(char* into, std::size_t bytes);

  // How many bytes of the file are not consumed yet; empty when that is unknown (a stream).
  std::optional<std::uint64_t> UnreadBytes() const;

 private:
  std::size_t ReadFile(char* into, std::size_t bytes);

  std::unique_ptr<GridFile> owned_;
  GridFile* file_ = nullptr;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t peekedLength_ = 0;
  std::uint64_t linesConsumed_ = 0;
  bool exhausted_ = false;
  bool started_ = false;
};

}  // namespace crustdens
