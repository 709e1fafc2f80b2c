// Output files of crustdens-sample: a binary file written through stdio that remembers whether any
// write failed, with little-endian fields and a way to go back and fill in a header field.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace crustdens::sample {

class File {
 public:
  explicit File(const std::filesystem::path& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) fmt::print(stderr, "crustdens-sample: cannot create {}\n", path.string());
  }
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  explicit operator bool() const { return file_ != nullptr; }
  void Write(const void* data, std::size_t size) {
    if (file_ && std::fwrite(data, 1, size, file_) != size) failed_ = true;
  }
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // Moves the write position to offset (from the start) or, with a negative offset, to the end.
  void Seek(long offset) {
    if (file_ && std::fseek(file_, offset < 0 ? 0 : offset, offset < 0 ? SEEK_END : SEEK_SET) != 0)
      failed_ = true;
  }
  bool Close() {
    if (!file_) return false;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !closed) {
      fmt::print(stderr, "crustdens-sample: cannot write {}\n", path_.string());
      return false;
    }
    return true;
  }

 private:
  std::filesystem::path path_;
  std::FILE* file_;
  bool failed_ = false;
};

template <typename T>
std::array<unsigned char, sizeof(T)> LittleEndianBytes(T value) {
  auto bytes = std::bit_cast<std::array<unsigned char, sizeof(T)>>(value);
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

template <typename T>
void WriteLittleEndian(File& file, T value) {
  const auto bytes = LittleEndianBytes(value);
  file.Write(bytes.data(), bytes.size());
}

}  // namespace crustdens::sample
