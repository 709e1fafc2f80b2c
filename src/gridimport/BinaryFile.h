// Reading little-endian binary grid files: whole-range reads at 64-bit offsets and a bounds-checked
// decoder for header fields, so that no reader repeats the read-check-close dance per field.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace crustdens {

// Opens path read-only; -1 when it cannot be opened.
int OpenGridFile(const std::string& path);

// Reads up to size bytes starting at offset and returns how many arrived: fewer when the file ends
// first, the offset is negative or the system reports an error.
std::size_t ReadAtMost(int handle, std::int64_t offset, void* buffer, std::size_t size);

// Reads exactly size bytes starting at offset.
inline bool ReadFully(int handle, std::int64_t offset, void* buffer, std::size_t size) {
  return ReadAtMost(handle, offset, buffer, size) == size;
}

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
  std::size_t Load(int handle, std::int64_t offset, std::size_t size = Capacity) {
    size_ = ReadAtMost(handle, offset, bytes_, size < Capacity ? size : Capacity);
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

}  // namespace crustdens
