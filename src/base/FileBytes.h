// Whole reads and writes on a descriptor: a call may move fewer bytes than asked or be interrupted
// by a signal (EINTR), so every file the core writes or reads at an offset goes through these loops.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crustdens {

// Writes all size bytes of data to fd from where it stands. 0 when all were written, otherwise
// the errno of the failed write (EIO for a write that moved nothing and gave no reason).
int WriteAll(int fd, const char* data, std::size_t size);
// The same, with the bytes that reached fd before a failure in done.
int WriteAll(int fd, const char* data, std::size_t size, std::size_t& done);

// Reads size bytes at offset into into, at most 1 GiB per call (some systems cap single reads
// below 2 GiB). done receives the bytes read: fewer than size at the file's end or after a
// failed read. 0 unless a read failed, then its errno.
int ReadAllAt(int fd, std::uint64_t offset, unsigned char* into, std::size_t size, std::size_t& done);

}  // namespace crustdens
