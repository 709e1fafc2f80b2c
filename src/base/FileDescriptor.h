// An open file descriptor that closes itself, so that no path out of a function leaves it open;
// and the opening and waiting of a reader that a cancel must be able to stop.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace crustdens {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes fd (a descriptor, or -1 for none).
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Close(); }

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Closes now: 0, or the errno of a failed close (a written file's last write error may show
  // only here). The descriptor is gone either way.
  int Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

// Opens path for reading without waiting for a FIFO's writer to come: that wait moves to the
// reads (WaitUntilReadable), where a cancel can end it. The descriptor blocks again once open.
inline int OpenForReading(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

// Waits until a read of fd will not block: bytes have come, the writer is gone, or fd is a file.
// The cancel flag (when given) is looked at every 100 ms, so that a cancel set from another
// thread ends a wait on a pipe that sends nothing. False when cancelled.
inline bool WaitUntilReadable(int fd, const std::atomic<bool>* cancel) {
  pollfd wanted{fd, POLLIN, 0};
  for (;;) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    const int ready = ::poll(&wanted, 1, cancel ? 100 : -1);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;  // an error is the read's to report
  }
}

}  // namespace crustdens
