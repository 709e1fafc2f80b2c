// Reads a text file one line at a time through a fixed buffer: UTF-8 with a byte-order mark at
// the start skipped, lines ending at LF, CR or CR LF. Only the current line is ever held.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/FileDescriptor.h"

namespace crustdens {

class LineReader {
 public:
  // A line keeps at most maxLine characters; the rest of a longer line is read past, so that a
  // file without line ends cannot exhaust memory, and the line is marked as cut. The buffer size matters only
  // to tests that cut lines across refills; at least 3 bytes.
  explicit LineReader(std::size_t bufferSize = 1 << 16, std::size_t maxLine = 1 << 20)
      : buffer_(bufferSize < 3 ? 3 : bufferSize), maxLine_(maxLine) {}
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // False when the file cannot be opened; Error() then holds errno.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_.IsOpen(); }

  // True when no character is left (or reading failed, or the cancel flag ended a wait).
  bool AtEnd();
  // The next line without its line end; the empty text once the file is exhausted. With a
  // cancel flag given, a set flag is seen at every refill of the buffer, so that a line without
  // end (a device that never sends one) stops: the line read so far is returned, marked as cut.
  void ReadLine(std::string& line);
  // True when the last line read was longer than maxLine (or was stopped by the cancel flag).
  bool LineCut() const { return cut_; }
  // Set before Open: a set flag also ends a wait for bytes that do not come (a pipe or FIFO with
  // nothing to send, a FIFO nobody opened for writing), within a tenth of a second.
  void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
  // For files in which a line longer than maxLine cannot be read past (a device without line
  // ends would be read for ever): such a line is returned cut and ends the file there.
  void StopAtLongLine() { stopAtLongLine_ = true; }

  // True when the file starts as UTF-16 text does (a byte-order mark FF FE or FE FF, or one of its
  // first two bytes NUL), which no line of numbers can be read from.
  bool LooksUtf16() const { return utf16_; }

  // Bytes consumed so far and the file's size (0 when it has none, such as a pipe).
  std::uint64_t BytesRead() const { return consumed_; }
  std::uint64_t Size() const { return size_; }
  // errno of the failed open or read, 0 when none failed.
  int Error() const { return error_; }

 private:
  // Refills the buffer when it is used up; false at the end of the file or on a read error.
  bool Fill();

  FileDescriptor fd_;
  std::vector<char> buffer_;
  std::size_t maxLine_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool cut_ = false;
  bool utf16_ = false;
  bool stopAtLongLine_ = false;
  const std::atomic<bool>* cancel_ = nullptr;
  int error_ = 0;
  std::uint64_t consumed_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace crustdens
