// The block table of a compressed Geosoft grid, as the files show it: after the 512-byte header a
// 16-byte preamble (an identifier, the compression type, 2 for zlib, the number of blocks, the
// vectors a block holds), then each block's 64-bit offset, then each block's 32-bit size; a block
// is a 16-byte preamble of its own, then the zlib stream.
#include "grid/formats/GeosoftVectors.h"

#include <cpl_conv.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "grid/source/BinaryFile.h"

namespace crustdens {

namespace {

constexpr std::uint64_t kHeaderBytes = 512;
constexpr std::uint64_t kPreambleBytes = 16;
constexpr std::uint64_t kBlockPreambleBytes = 16;
constexpr std::int32_t kZlib = 2;
constexpr std::int32_t kLzrw1 = 1;
// A block inflates to this many bytes at most: the files hold blocks of about 64 KiB.
constexpr std::uint64_t kMostBlockBytes = std::uint64_t{64} << 20;

}  // namespace

// Fills offsets_ and sizes_ from the table. Compressed() turns true only through them, so this has
// to run before ReadRun on a compressed grid; otherwise ReadRun takes the bytes from 512 on as
// plain vectors.
std::string GeosoftVectors::ReadBlockTable() {
  HeaderBytes<kPreambleBytes> preamble;
  preamble.Load(file_, kHeaderBytes);
  const std::int32_t type = preamble.At<std::int32_t>(4);
  const std::int32_t blocks = preamble.At<std::int32_t>(8);
  const std::int32_t perBlock = preamble.At<std::int32_t>(12);
  if (!preamble.Complete()) return "the table of its compressed blocks is cut short";
  if (type == kLzrw1)
    return "it is compressed with LZRW1, which is not read; write it uncompressed or with zlib compression";
  if (type != kZlib) return fmt::format("its compression type {} is unknown", type);
  if (perBlock < 1 || blocks < 1) return "its compressed blocks hold no vectors";
  vectorsPerBlock_ = static_cast<std::uint32_t>(perBlock);
  // Rounds up, since the last block may be partly filled: 1000 vectors at 256 a block give 1255 /
  // 256 = 4 blocks. A match means v / vectorsPerBlock_ stays within the table for every v below
  // nv_.
  if (static_cast<std::uint64_t>(blocks) != (std::uint64_t{nv_} + vectorsPerBlock_ - 1) / vectorsPerBlock_)
    return fmt::format("its {} compressed blocks of {} vectors do not hold its {} vectors", blocks, perBlock,
                       nv_);
  const std::uint64_t fileSize = file_.Size().value_or(0);
  // Each block takes 12 bytes of table, 8 for its offset and 4 for its size; 4 blocks end the
  // table at 512 + 16 + 48 = 576.
  const std::uint64_t tableEnd = kHeaderBytes + kPreambleBytes + 12 * static_cast<std::uint64_t>(blocks);
  // Bounds the block count by the file's size before the two arrays are read with it.
  if (tableEnd > fileSize) return "the table of its compressed blocks is cut short";
  if (std::uint64_t{vectorsPerBlock_} * ne_ * elementBytes_ > kMostBlockBytes)
    return fmt::format("its compressed blocks would inflate to more than {} MiB each", kMostBlockBytes >> 20);
  std::vector<std::int64_t> offsets;
  std::vector<std::int32_t> sizes;
  const std::uint64_t tableStart = kHeaderBytes + kPreambleBytes;
  // The sizes start only after all the offsets: with 4 blocks, offsets at 528 and sizes at 560.
  if (!ReadElements(file_, tableStart, static_cast<std::size_t>(blocks), offsets) ||
      !ReadElements(file_, tableStart + 8 * static_cast<std::uint64_t>(blocks),
                    static_cast<std::size_t>(blocks), sizes))
    return "the table of its compressed blocks is cut short";
  for (std::size_t b = 0; b < offsets.size(); ++b) {
    // The signed comparison rejects negative offsets before the casts to unsigned, and a size
    // above 16 leaves LoadBlock at least one byte of stream after the block's preamble.
    if (offsets[b] < static_cast<std::int64_t>(tableEnd) ||
        sizes[b] <= static_cast<std::int32_t>(kBlockPreambleBytes) ||
        static_cast<std::uint64_t>(offsets[b]) + static_cast<std::uint64_t>(sizes[b]) > fileSize) {
      return fmt::format("compressed block {} of {} lies outside the file", b + 1, blocks);
    }
    offsets_.push_back(static_cast<std::uint64_t>(offsets[b]));
    sizes_.push_back(static_cast<std::uint64_t>(sizes[b]));
  }
  return {};
}

bool GeosoftVectors::LoadBlock(std::uint32_t block, std::string& why) {
  if (loaded_ == block) return true;
  // Forgets the old block before its buffer is overwritten, so a failed load can't pass for a
  // loaded one at the next call.
  loaded_ = -1;
  const std::uint32_t first = block * vectorsPerBlock_;
  // The last block holds what remains: of 1000 vectors at 256 a block, block 3 starts at 768 and
  // holds 232.
  const std::uint32_t vectors = std::min(vectorsPerBlock_, nv_ - first);
  const std::size_t expected = static_cast<std::size_t>(vectors) * ne_ * elementBytes_;
  const std::size_t size = static_cast<std::size_t>(sizes_[block] - kBlockPreambleBytes);
  deflated_.resize(size);
  inflated_.resize(expected);
  std::size_t got = 0;
  // A stream that inflates to fewer bytes than expected fails too, as ReadRun copies from the
  // buffer without looking at its length.
  if (file_.ReadAt(offsets_[block] + kBlockPreambleBytes, deflated_.data(), size) != size ||
      CPLZLibInflate(deflated_.data(), size, inflated_.data(), expected, &got) == nullptr ||
      got != expected) {
    why = fmt::format("compressed block {} of {} does not inflate to its {} vectors", block + 1,
                      offsets_.size(), vectors);
    return false;
  }
  loaded_ = block;
  return true;
}

bool GeosoftVectors::ReadRun(std::uint32_t v, std::uint32_t from, std::size_t count, unsigned char* out,
                             std::size_t& arrived, std::string& why) {
  arrived = 0;
  if (!Compressed()) {
    const std::uint64_t offset = kHeaderBytes + elementBytes_ * (std::uint64_t{ne_} * v + from);
    const std::size_t bytes = count * elementBytes_;
    const std::size_t got = file_.ReadAt(offset, out, bytes);
    // Counts whole elements only: 10 bytes of 4-byte elements are 2.
    arrived = got / elementBytes_;
    return got == bytes;
  }
  if (!LoadBlock(v / vectorsPerBlock_, why)) return false;
  // Vector 770 at 256 a block is the third of block 3; with 100 elements a vector, element 5 is at
  // (2 * 100 + 5) * 4 = 820 for 4-byte elements. The run must end within this block.
  const std::size_t at = (static_cast<std::size_t>(v % vectorsPerBlock_) * ne_ + from) * elementBytes_;
  std::memcpy(out, inflated_.data() + at, count * elementBytes_);
  arrived = count;
  return true;
}

}  // namespace crustdens
