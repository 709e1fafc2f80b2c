// Buffered line reading on a plain file descriptor, independent of any locale or stdio state.
#include "density/LineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace crustdens {

LineReader::~LineReader() { Close(); }

bool LineReader::Open(const std::string& path) {
  Close();
  begin_ = end_ = 0;
  eof_ = false;
  cut_ = false;
  utf16_ = false;
  error_ = 0;
  consumed_ = size_ = 0;
  fd_ = FileDescriptor(OpenForReading(path.c_str()));
  if (!fd_.IsOpen()) {
    error_ = errno;
    return false;
  }
  struct stat info {};
  if (::fstat(fd_.Get(), &info) == 0 && S_ISREG(info.st_mode))
    size_ = static_cast<std::uint64_t>(info.st_size);
  // A read may return fewer bytes than asked (pipes), so gather enough to see a whole mark.
  while (end_ < 3 && !eof_ && error_ == 0) {
    if (!WaitUntilReadable(fd_.Get(), cancel_)) break;
    const ssize_t n = ::read(fd_.Get(), buffer_.data() + end_, buffer_.size() - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
    } else if (n == 0) {
      eof_ = true;
    } else if (errno != EINTR) {
      error_ = errno;
    }
  }
  const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
  utf16_ = end_ >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF) ||
                         ((byte(0) == 0) != (byte(1) == 0)));
  if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) {
    begin_ = 3;
    consumed_ = 3;
  }
  return true;
}

void LineReader::Close() { fd_.Close(); }

bool LineReader::Fill() {
  if (begin_ < end_) return true;
  begin_ = end_ = 0;
  while (!eof_ && error_ == 0 && fd_.IsOpen()) {
    if (!WaitUntilReadable(fd_.Get(), cancel_)) return false;  // cancelled: nothing more is read
    const ssize_t n = ::read(fd_.Get(), buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) {
      eof_ = true;
    } else if (errno != EINTR) {
      error_ = errno;
    }
  }
  return false;
}

bool LineReader::AtEnd() { return !Fill(); }

void LineReader::ReadLine(std::string& line) {
  line.clear();
  cut_ = false;
  std::size_t length = 0;
  while (Fill()) {
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    std::size_t n = 0;
    while (n < available && start[n] != '\n' && start[n] != '\r') ++n;
    if (line.size() < maxLine_) line.append(start, std::min(n, maxLine_ - line.size()));
    length += n;
    cut_ = length > maxLine_;
    begin_ += n;
    consumed_ += n;
    if (cut_ && stopAtLongLine_) {
      eof_ = true;
      begin_ = end_;
      return;
    }
    if (n == available) {
      // The line goes on in the next buffer, unless the run is being cancelled.
      if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
        cut_ = true;
        return;
      }
      continue;
    }
    const bool carriageReturn = start[n] == '\r';
    ++begin_;
    ++consumed_;
    // A CR followed by LF, possibly in the next buffer, ends one line, not two.
    if (carriageReturn && Fill() && buffer_[begin_] == '\n') {
      ++begin_;
      ++consumed_;
    }
    return;
  }
}

}  // namespace crustdens
