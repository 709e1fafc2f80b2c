// The write and offset-read loops shared by every file of the core.
#include "base/FileBytes.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace crustdens {

int WriteAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  return WriteAll(fd, data, size, done);
}

int WriteAll(int fd, const char* data, std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // no progress and no reason given: do not spin
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int ReadAllAt(int fd, std::uint64_t offset, unsigned char* into, std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    const std::size_t chunk = std::min<std::size_t>(size - done, std::size_t{1} << 30);
    const ssize_t got = ::pread(fd, into + done, chunk, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

}  // namespace crustdens
