// Whole-range reads of binary grid files with 64-bit offsets (pread, so no shared file position).
#include "gridimport/BinaryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

static_assert(sizeof(off_t) == 8, "grid files beyond 2 GB need 64-bit file offsets");

namespace crustdens {

int OpenGridFile(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

std::size_t ReadAtMost(int handle, std::int64_t offset, void* buffer, std::size_t size) {
  if (handle < 0 || offset < 0 ||
      size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - offset)) {
    return 0;
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    // One call moves at most 1 GiB: some systems cap single reads below 2 GiB.
    const std::size_t chunk = std::min<std::size_t>(size - done, std::size_t{1} << 30);
    const ssize_t got = ::pread(handle, bytes + done, chunk, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace crustdens
