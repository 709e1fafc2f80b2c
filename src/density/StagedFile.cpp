// Temporary files are created with O_EXCL under a name made of the target, the process id and a
// counter, and with mode 0666 so that the umask decides the final permissions exactly as for a
// file created in place.
#include "density/StagedFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace crustdens {

namespace {

std::atomic<unsigned> stagedCounter{0};

}  // namespace

TStagedFile::TStagedFile(std::string target) : target_(std::move(target)) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = fmt::format("{}.tmp-{}-{}", target_, ::getpid(), stagedCounter++);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      tempPath_ = std::move(candidate);
      return;
    }
    if (errno != EEXIST) {
      error_ = std::strerror(errno);
      return;
    }
  }
  error_ = "no free temporary name";
}

TStagedFile::~TStagedFile() { Discard(); }

void TStagedFile::Discard() {
  if (!tempPath_.empty()) {
    std::remove(tempPath_.c_str());
    tempPath_.clear();
  }
}

bool TStagedFile::Commit() {
  if (tempPath_.empty()) return false;
  if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    error_ = std::strerror(errno);
    Discard();
    return false;
  }
  tempPath_.clear();
  return true;
}

}  // namespace crustdens
