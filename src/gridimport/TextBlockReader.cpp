// Header lines and bulk reads of text grid files.
#include "gridimport/TextBlockReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace crustdens {

// Buffers a text file so that short header lines can be examined before they are accepted, while
// the bulk text after them goes straight to the caller's memory. Unconsumed text lies between
// begin_ and end_ in buffer_; PeekLine refills it, and ConsumeLine and Read advance begin_. Open
// must succeed before any reading.
TextBlockReader::TextBlockReader() : buffer_(kLineBufferBytes) {}

TextBlockReader::~TextBlockReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool TextBlockReader::Open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

// Loops because read() may deliver less than was asked for. A result below bytes therefore means
// that exhausted_ is set, and later calls then return 0 without touching the descriptor.
std::size_t TextBlockReader::ReadFile(char* into, std::size_t bytes) {
  std::size_t total = 0;
  while (total < bytes && !exhausted_) {
    const ssize_t got = ::read(fd_, into + total, bytes - total);
    if (got > 0) {
      total += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      // The end of the file or a read error: either way no more text follows, and the node
      // loop reports the grid as ending early.
      exhausted_ = true;
    }
  }
  return total;
}

std::optional<std::string_view> TextBlockReader::PeekLine(std::size_t maxBytes) {
  // With the limit capped at the buffer size, pending text that passes the size check below leaves
  // room in the buffer, so each refill can make progress.
  maxBytes = std::min(maxBytes, buffer_.size());
  peekedLength_ = 0;
  for (;;) {
    const std::string_view pending(buffer_.data() + begin_, end_ - begin_);
    const std::size_t newline = pending.find('\n');
    if (newline != std::string_view::npos) {
      // The newline counts towards the limit: with maxBytes 80, a newline at index 79 is accepted
      // and one at index 80 is declined.
      if (newline + 1 > maxBytes) return std::nullopt;
      peekedLength_ = newline + 1;
      return pending.substr(0, peekedLength_);
    }
    if (pending.size() >= maxBytes) return std::nullopt;
    if (exhausted_) {
      if (pending.empty()) return std::nullopt;
      peekedLength_ = pending.size();  // a last line without line end
      return pending;
    }
    // Moving the pending text to the front frees the rest of the buffer; source and target may
    // overlap, hence memmove. Views returned by earlier peeks no longer hold their line.
    std::memmove(buffer_.data(), buffer_.data() + begin_, pending.size());
    begin_ = 0;
    end_ = pending.size();
    end_ += ReadFile(buffer_.data() + end_, buffer_.size() - end_);
  }
}

void TextBlockReader::ConsumeLine() {
  begin_ += peekedLength_;
  peekedLength_ = 0;
  ++linesConsumed_;
}

std::size_t TextBlockReader::Read(char* into, std::size_t bytes) {
  // Buffered text comes first in the file, so it must be handed out before the descriptor is read
  // again.
  const std::size_t buffered = std::min(bytes, end_ - begin_);
  std::memcpy(into, buffer_.data() + begin_, buffered);
  begin_ += buffered;
  peekedLength_ = 0;
  return buffered + ReadFile(into + buffered, bytes - buffered);
}

std::optional<std::uint64_t> TextBlockReader::UnreadBytes() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) return std::nullopt;
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t read = static_cast<std::uint64_t>(position);
  // The descriptor is already past the buffered text, so that is added back: size 1000, position
  // 600 and 100 bytes buffered give 500.
  return (size > read ? size - read : 0) + (end_ - begin_);
}

}  // namespace crustdens
