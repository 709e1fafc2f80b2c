// The one open grid file every reader reads through. A regular file is read at any offset; a pipe,
// a FIFO or a GDAL virtual file (/vsigzip/..., /vsizip/...) is opened once and read front to back,
// its first bytes kept so that each reader in turn can look at the start while recognising its
// format.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/FileDescriptor.h"

namespace crustdens {

class GridFile {
 public:
  // How many leading bytes of a stream stay readable for every reader's recognition.
  static constexpr std::size_t kKeptStart = std::size_t{64} << 10;

  enum class OpenResult { Opened, Missing, Folder };

  GridFile() = default;
  ~GridFile();
  GridFile(const GridFile&) = delete;
  GridFile& operator=(const GridFile&) = delete;

  // Set before Open: a cancel set from another thread (Ctrl-C) ends a read that waits on a stream
  // once the signal interrupts it; what has not arrived then counts as the end of the file.
  void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
  bool Cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

  OpenResult Open(const std::string& path);
  // Why the last Open gave Missing: the system's error number (0 for a GDAL virtual path, whose
  // reason GDAL keeps).
  int OpenError() const { return openError_; }
  const std::string& Path() const { return path_; }
  // The file's size in bytes; empty for a stream.
  std::optional<std::uint64_t> Size() const { return size_; }
  bool IsStream() const { return !size_.has_value(); }

  // Reads up to size bytes at offset and returns how many arrived: fewer at the end of the file,
  // on a read error, or, on a stream, for bytes beyond the kept start that lie before the last read.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size);

  // Sequential reading for the text readers: from Rewind() (the start) on.
  void Rewind() { position_ = 0; }
  std::size_t ReadNext(void* buffer, std::size_t size);
  std::uint64_t Position() const { return position_; }

 private:
  std::size_t ReadStream(std::uint64_t offset, unsigned char* into, std::size_t size);
  std::size_t Pull(unsigned char* into, std::size_t size);

  FileDescriptor fd_;
  const std::atomic<bool>* cancel_ = nullptr;
  void* virtualFile_ = nullptr;  // a GDAL virtual file, read through GDAL
  std::string path_;
  int openError_ = 0;
  std::optional<std::uint64_t> size_;
  std::uint64_t position_ = 0;
  // A stream: its first bytes, and the bytes of the last read beyond them ([windowStart_, + size)).
  std::vector<unsigned char> start_;
  std::vector<unsigned char> window_;
  std::uint64_t windowStart_ = 0;
  bool ended_ = false;
};

// Opens path read-only; -1 when it cannot be opened.
int OpenGridFile(const std::string& path);

}  // namespace crustdens
