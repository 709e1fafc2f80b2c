// An open file descriptor that closes itself, so that no path out of a function leaves it open.
#pragma once

#include <unistd.h>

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

}  // namespace crustdens
