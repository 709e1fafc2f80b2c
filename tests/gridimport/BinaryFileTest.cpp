// The little-endian file helpers: short reads, bad offsets and header fields past the bytes read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>

#include "GridFileBytes.h"
#include "gridimport/BinaryFile.h"

namespace crustdens {
namespace {

// The file is 14 bytes long: an int32 at 0, a double at 4 and an int16 at 12; raw reads and header
// fields are both checked against that length.
TEST(BinaryFile, ReadsWhatTheFileHoldsAndNoMore) {
  const std::string path = test::WriteFile("binary_file", test::Bytes().I32(-2).F64(0.5).I16(7));
  const int handle = OpenGridFile(path);
  ASSERT_GE(handle, 0);
  unsigned char buffer[32];
  struct Case {
    std::int64_t offset;
    std::size_t size, arrives;
  } cases[] = {
      {0, 14, 14},
      {0, 32, 14},
      {12, 4, 2},
      {14, 1, 0},
      {1000, 4, 0},
      {-1, 4, 0},
      {std::numeric_limits<std::int64_t>::max() - 2, 4, 0},
  };
  // Four bytes asked for at offset 12 give a count of 2, so ReadFully must return false; the last
  // offset plus 4 would overflow int64.
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAtMost(handle, c.offset, buffer, c.size), c.arrives) << c.offset << " " << c.size;
    EXPECT_EQ(ReadFully(handle, c.offset, buffer, c.size), c.arrives == c.size);
  }
  // Two bytes larger than the file, so a field can fit the buffer yet pass the bytes loaded.
  HeaderBytes<16> header;
  EXPECT_EQ(header.Load(handle, 0), 14u);
  EXPECT_EQ(header.At<std::int32_t>(0), -2);
  EXPECT_EQ(header.At<double>(4), 0.5);
  EXPECT_EQ(header.At<std::int16_t>(12), 7);
  // Must precede the short read below, after which Complete is false.
  EXPECT_TRUE(header.Complete());
  EXPECT_EQ(header.At<std::int16_t>(13), 0);  // one byte short
  EXPECT_FALSE(header.Complete());
  EXPECT_EQ(header.At<double>(1000), 0.0);
  ::close(handle);
  EXPECT_EQ(OpenGridFile(path + ".absent"), -1);
  EXPECT_EQ(ReadAtMost(-1, 0, buffer, 4), 0u);
}

}  // namespace
}  // namespace crustdens
