// The scratch file: memfd first, a mkstemp file under /tmp as the fallback.
#include "ScratchFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace crustdens::fuzz {

ScratchFile::ScratchFile() {
  fd_ = ::memfd_create("crustdens-input", MFD_CLOEXEC);
  if (fd_ >= 0) {
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    // Readers open the path anew; make sure this kernel lets them.
    const int probe = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (probe >= 0) {
      ::close(probe);
      return;
    }
    ::close(fd_);
    fd_ = -1;
  }
  std::string pattern = "/tmp/crustdens-input-" + std::to_string(::getpid()) + "-XXXXXX";
  fd_ = ::mkstemp(pattern.data());
  if (fd_ >= 0) {
    path_ = pattern;
    unlinkOnClose_ = true;
  }
}

ScratchFile::~ScratchFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  if (unlinkOnClose_) ::unlink(path_.c_str());
}

bool ScratchFile::Write(const std::uint8_t* data, std::size_t size) {
  if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace crustdens::fuzz
