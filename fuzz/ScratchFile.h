// A private, reusable file that holds one test input at a time, for code that only reads paths.
// Backed by an anonymous in-memory file where the kernel offers one (reached through
// /proc/self/fd/N), otherwise by a per-process file under /tmp that is removed on destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace crustdens::fuzz {

class ScratchFile {
 public:
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Replaces the whole content; false when the bytes could not be stored.
  bool Write(const std::uint8_t* data, std::size_t size);
  const std::string& Path() const { return path_; }
  bool Valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  bool unlinkOnClose_ = false;
  std::string path_;
};

}  // namespace crustdens::fuzz
