// Reading a grid file at offsets, whether it is a regular file (pread) or a stream read once.
#include "grid/source/GridFile.h"

#include <cpl_vsi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/FileBytes.h"

static_assert(sizeof(off_t) == 8, "grid files beyond 2 GB need 64-bit file offsets");

namespace crustdens {

int OpenGridFile(const std::string& path) { return OpenForReading(path.c_str()); }

GridFile::~GridFile() {
  if (virtualFile_) VSIFCloseL(static_cast<VSILFILE*>(virtualFile_));
}

GridFile::OpenResult GridFile::Open(const std::string& path) {
  path_ = path;
  if (path.starts_with("/vsi")) {
    VSIStatBufL info{};
    if (VSIStatL(path.c_str(), &info) == 0 && VSI_ISDIR(info.st_mode)) return OpenResult::Folder;
    virtualFile_ = VSIFOpenL(path.c_str(), "rb");
    if (!virtualFile_) return OpenResult::Missing;
    start_.resize(kKeptStart);
    start_.resize(Pull(start_.data(), start_.size()));
    windowStart_ = start_.size();
    return OpenResult::Opened;
  }
  fd_ = FileDescriptor(OpenGridFile(path));
  if (!fd_.IsOpen()) {
    openError_ = errno;
    return OpenResult::Missing;
  }
  struct stat info {};
  if (::fstat(fd_.Get(), &info) != 0) {
    openError_ = errno;
    return OpenResult::Missing;
  }
  if (S_ISDIR(info.st_mode)) return OpenResult::Folder;
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
    size_ = static_cast<std::uint64_t>(info.st_size);
    ::posix_fadvise(fd_.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return OpenResult::Opened;
  }
  // A pipe, FIFO or character device: its start is kept for the readers' recognition.
  start_.resize(kKeptStart);
  start_.resize(Pull(start_.data(), start_.size()));
  windowStart_ = start_.size();
  return OpenResult::Opened;
}

std::size_t GridFile::Pull(unsigned char* into, std::size_t size) {
  if (virtualFile_) {
    const std::size_t got = ended_ ? 0 : VSIFReadL(into, 1, size, static_cast<VSILFILE*>(virtualFile_));
    if (got < size) ended_ = true;
    return got;
  }
  std::size_t done = 0;
  while (done < size && !ended_ && !Cancelled()) {
    if (!WaitUntilReadable(fd_.Get(), cancel_)) break;
    const ssize_t got = ::read(fd_.Get(), into + done, size - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      ended_ = Cancelled();  // a stream may never send more: a cancel ends the wait
    } else {
      ended_ = true;  // the end, or an error: either way nothing more arrives
    }
  }
  return done;
}

std::size_t GridFile::ReadStream(std::uint64_t offset, unsigned char* into, std::size_t size) {
  std::size_t done = 0;
  if (offset < start_.size()) {
    done = std::min<std::size_t>(size, start_.size() - offset);
    std::memcpy(into, start_.data() + offset, done);
    offset += done;
    if (done == size) return done;
  }
  // Beyond the kept start: the bytes from the last read on are still here, earlier ones are gone.
  if (offset < windowStart_) return done;
  const std::uint64_t windowEnd = windowStart_ + window_.size();
  if (offset < windowEnd) {
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(offset - windowStart_));
  } else {
    // Bytes between the window and the offset are read and dropped.
    unsigned char skip[1 << 14];
    for (std::uint64_t gap = offset - windowEnd; gap > 0 && !ended_;) {
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(gap, sizeof skip));
      const std::size_t got = Pull(skip, step);
      gap -= got;
      if (got < step) return done;
    }
    window_.clear();
  }
  windowStart_ = offset;
  const std::size_t wanted = size - done;
  if (window_.size() < wanted) {
    const std::size_t had = window_.size();
    window_.resize(wanted);
    window_.resize(had + Pull(window_.data() + had, wanted - had));
  }
  const std::size_t served = std::min(wanted, window_.size());
  std::memcpy(into + done, window_.data(), served);
  return done + served;
}

std::size_t GridFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  if ((!fd_.IsOpen() && !virtualFile_) ||
      offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
      size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - offset) {
    return 0;
  }
  if (IsStream()) return ReadStream(offset, bytes, size);
  // A failed read ends the bytes as the file's end does; the caller sees fewer than it asked for.
  std::size_t done = 0;
  ReadAllAt(fd_.Get(), offset, bytes, size, done);
  return done;
}

std::size_t GridFile::ReadNext(void* buffer, std::size_t size) {
  const std::size_t got = ReadAt(position_, buffer, size);
  position_ += got;
  return got;
}

}  // namespace crustdens
