// The grid file: short reads, bad offsets, header fields past the bytes read, and a stream (a FIFO)
// read once with its start kept for every reader's look.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <thread>

#include "GridFileBytes.h"
#include "grid/source/BinaryFile.h"
#include "grid/source/GridFile.h"

namespace crustdens {
namespace {

TEST(GridFile, ReadsWhatTheFileHoldsAndNoMore) {
  const std::string path = test::WriteFile("binary_file", test::Bytes().I32(-2).F64(0.5).I16(7));
  GridFile file;
  ASSERT_EQ(file.Open(path), GridFile::OpenResult::Opened);
  EXPECT_EQ(file.Size(), std::optional<std::uint64_t>(14));
  unsigned char buffer[32];
  struct Case {
    std::uint64_t offset;
    std::size_t size, arrives;
  } cases[] = {
      {0, 14, 14},
      {0, 32, 14},
      {12, 4, 2},
      {14, 1, 0},
      {1000, 4, 0},
      {std::numeric_limits<std::uint64_t>::max() - 2, 4, 0},
      {std::numeric_limits<std::int64_t>::max() - 2, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file.ReadAt(c.offset, buffer, c.size), c.arrives) << c.offset << " " << c.size;
  }
  HeaderBytes<16> header;
  EXPECT_EQ(header.Load(file, 0), 14u);
  EXPECT_EQ(header.At<std::int32_t>(0), -2);
  EXPECT_EQ(header.At<double>(4), 0.5);
  EXPECT_EQ(header.At<std::int16_t>(12), 7);
  EXPECT_TRUE(header.Complete());
  EXPECT_EQ(header.At<std::int16_t>(13), 0);  // one byte short
  EXPECT_FALSE(header.Complete());
  EXPECT_EQ(header.At<double>(1000), 0.0);
}

TEST(GridFile, TellsAMissingFileFromAFolder) {
  GridFile missing, folder;
  EXPECT_EQ(missing.Open(std::string(CRUSTDENS_BINARY_DIR) + "/no such grid"), GridFile::OpenResult::Missing);
  EXPECT_EQ(folder.Open(CRUSTDENS_BINARY_DIR), GridFile::OpenResult::Folder);
}

// A FIFO is read once: its first bytes can be looked at again and again, later bytes only from the
// last read on, and bytes skipped over are read and dropped.
TEST(GridFile, AStreamKeepsItsStartAndReadsForward) {
  const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/test-grids/stream.fifo";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ::unlink(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const std::size_t total = GridFile::kKeptStart + 100000;
  std::thread writer([&] {
    FILE* f = std::fopen(path.c_str(), "wb");
    for (std::size_t i = 0; i < total; ++i) std::fputc(static_cast<int>(i % 251), f);
    std::fclose(f);
  });
  GridFile file;
  ASSERT_EQ(file.Open(path), GridFile::OpenResult::Opened);
  EXPECT_TRUE(file.IsStream());
  auto byteAt = [](std::uint64_t at) { return static_cast<unsigned char>(at % 251); };
  unsigned char b[8];
  for (std::uint64_t at : {std::uint64_t{10}, std::uint64_t{0}, std::uint64_t{GridFile::kKeptStart - 4}}) {
    ASSERT_EQ(file.ReadAt(at, b, 8), 8u) << at;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(b[k], byteAt(at + k)) << at;
  }
  const std::uint64_t later = GridFile::kKeptStart + 5000;
  ASSERT_EQ(file.ReadAt(later, b, 8), 8u);
  EXPECT_EQ(b[0], byteAt(later));
  ASSERT_EQ(file.ReadAt(later + 2, b, 4), 4u);  // within the last read
  EXPECT_EQ(b[0], byteAt(later + 2));
  EXPECT_EQ(file.ReadAt(later - 100, b, 4), 0u);  // gone
  EXPECT_EQ(file.ReadAt(total - 4, b, 8), 4u);    // the end
  EXPECT_EQ(b[3], byteAt(total - 1));
  writer.join();
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace crustdens
