// Reading little-endian binary grid files: a bounds-checked decoder for header fields, so that no
// reader repeats the read-check dance per field, blocks of rows read whole, and the check that the
// nodes a header announces are in the file before anything is allocated for them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/MessageSink.h"
#include "grid/GridHeader.h"
#include "grid/HeaderChecks.h"
#include "grid/source/GridFile.h"

namespace crustdens {

// Turns values read from a little-endian file into native order, in place.
template <class T>
void FromLittleEndian(T* values, std::size_t count) {
  static_assert(std::is_arithmetic_v<T>);
  if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
    for (std::size_t i = 0; i < count; ++i) {
      unsigned char bytes[sizeof(T)];
      std::memcpy(bytes, &values[i], sizeof(T));
      for (std::size_t a = 0, b = sizeof(T) - 1; a < b; ++a, --b) std::swap(bytes[a], bytes[b]);
      std::memcpy(&values[i], bytes, sizeof(T));
    }
  }
}

// A block of header bytes read in one go; fields are taken at their offsets. A field that would
// reach past the bytes actually read yields 0 and marks the block incomplete, so a reader checks
// Complete() once after taking all its fields.
template <std::size_t Capacity>
class HeaderBytes {
 public:
  // Reads up to Capacity bytes at offset; returns how many arrived.
  std::size_t Load(GridFile& file, std::uint64_t offset, std::size_t size = Capacity) {
    size_ = file.ReadAt(offset, bytes_, size < Capacity ? size : Capacity);
    complete_ = true;
    return size_;
  }

  template <class T>
  T At(std::size_t offset) {
    static_assert(std::is_arithmetic_v<T>);
    T value{};
    if (offset > Capacity - sizeof(T) || offset + sizeof(T) > size_) {
      complete_ = false;
      return value;
    }
    std::memcpy(&value, bytes_ + offset, sizeof(T));
    FromLittleEndian(&value, 1);
    return value;
  }

  bool Complete() const { return complete_; }
  const unsigned char* Data() const { return bytes_; }
  std::size_t Size() const { return size_; }

 private:
  unsigned char bytes_[Capacity] = {};
  std::size_t size_ = 0;
  bool complete_ = true;
};

// Takes a binary header's signed node counts into header.nx and header.ny, after the checks every
// binary reader makes in this order: the header read whole (otherwise cutShort says what was cut),
// no negative count, then HeaderIsSound's. False after a message naming the file.
bool TakeNodeCounts(GridHeader& header, std::int64_t columns, std::int64_t rows, bool complete,
                    const char* cutShort, GeometryFrom source, const std::string& path,
                    const MessageSink& sink);

// True when the file holds `nodes` elements of elementBytes from dataOffset on. A stream's size is
// not known beforehand: true, and its reads find out. Otherwise a message names the file, where it
// ends and what the header asked for.
bool NodesFitInFile(const GridFile& file, std::uint64_t dataOffset, std::uint32_t nx, std::uint32_t ny,
                    std::size_t elementBytes, const MessageSink& sink);

// Reads count elements at offset into values (resized to hold them), in native order. A stream's
// buffer grows with the bytes that actually arrive, never ahead of them by more than a step, so a
// count the file claims but does not hold costs no memory. False on a short read; `arrived`, when
// given, then holds the number of whole elements that came before the end.
template <class T>
bool ReadElements(GridFile& file, std::uint64_t offset, std::size_t count, std::vector<T>& values,
                  std::size_t* arrived = nullptr) {
  constexpr std::size_t kStreamStep = (std::size_t{16} << 20) / sizeof(T);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t step = file.IsStream() ? std::min(count - done, kStreamStep) : count - done;
    if (values.size() < done + step) values.resize(done + step);
    const std::size_t bytes = step * sizeof(T);
    const std::size_t got = file.ReadAt(offset + done * sizeof(T), values.data() + done, bytes);
    if (got != bytes) {
      if (arrived) *arrived = done + got / sizeof(T);
      return false;
    }
    done += step;
  }
  FromLittleEndian(values.data(), count);
  return true;
}

// The message for a grid whose nodes end early: the file, and the row (1-based, in file order) it
// ended in.
std::string GridEndsInRow(std::string_view path, std::uint32_t row, std::uint32_t rows);

}  // namespace crustdens
