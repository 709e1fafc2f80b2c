// Geosoft grids of every element type the format defines (1-, 2- and 4-byte integers signed and
// unsigned, 4- and 8-byte floats), each stored as rows, as columns and in zlib-compressed blocks,
// built here byte by byte from the format's header layout; and the kinds it defines that are not
// read, each refused with its reason.
#include <cpl_conv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "GridFileBytes.h"
#include "grid/BlankValues.h"
#include "grid/FormatCode.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

using test::Bytes;

// One element type: its header fields and six stored values (a 3 x 2 grid), with which are blank.
struct TypeCase {
  const char* name;
  std::int32_t es, sf;
  std::vector<long double> stored;
  std::vector<bool> blank;
};

constexpr double kBase = 10.0, kMult = 4.0;

// The stored values as the format writes them, little-endian.
Bytes Elements(const TypeCase& c, const std::vector<std::size_t>& order) {
  Bytes bytes;
  for (std::size_t k : order) {
    const long double v = c.stored[k];
    if (c.sf == 2 && c.es == 4) {
      bytes.F32(static_cast<float>(v));
    } else if (c.sf == 2) {
      bytes.F64(static_cast<double>(v));
    } else {
      bytes.Int(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), c.es);
    }
  }
  return bytes;
}

Bytes Header(std::int32_t es, std::int32_t sf, std::int32_t ne, std::int32_t nv, std::int32_t kx) {
  Bytes bytes;
  bytes.I32(es).I32(sf).I32(ne).I32(nv).I32(kx);
  bytes.F64(0.5).F64(0.5).F64(-4.0).F64(8.0).F64(0.0).F64(kBase).F64(kMult).PadTo(512);
  return bytes;
}

// The vectors deflated in blocks of one vector each, after the block table.
Bytes Compressed(const TypeCase& c, const Bytes& vectors, std::int32_t ne, std::int32_t nv, std::int32_t kx) {
  Bytes file = Header(c.es + 1024, c.sf, ne, nv, kx);
  const std::size_t vectorBytes = static_cast<std::size_t>(ne) * static_cast<std::size_t>(c.es);
  std::vector<Bytes> blocks;
  for (std::int32_t v = 0; v < nv; ++v) {
    std::vector<unsigned char> out(vectorBytes + 64);
    std::size_t size = 0;
    EXPECT_NE(
        CPLZLibDeflate(vectors.b.data() + v * vectorBytes, vectorBytes, -1, out.data(), out.size(), &size),
        nullptr);
    Bytes block;
    block.I32(static_cast<std::int32_t>(0xFEFF0E0F)).I32(0x12345678).I32(2).I32(1);
    block.b.insert(block.b.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
    blocks.push_back(block);
  }
  file.I32(static_cast<std::int32_t>(0xF8E7D8C7)).I32(2).I32(nv).I32(1);
  std::uint64_t offset = 512 + 16 + 12 * static_cast<std::uint64_t>(nv);
  for (const Bytes& block : blocks) {
    file.Int(offset, 8);
    offset += block.b.size();
  }
  for (const Bytes& block : blocks) file.I32(static_cast<std::int32_t>(block.b.size()));
  for (const Bytes& block : blocks) file.Append(block);
  return file;
}

std::vector<TypeCase> Types() {
  const long double nan = std::numeric_limits<double>::quiet_NaN();
  const long double inf = std::numeric_limits<double>::infinity();
  return {
      {"u8", 1, 0, {0, 1, 254, 255, 7, 128}, {false, false, false, true, false, false}},
      {"s8", 1, 1, {-128, -127, -126, 0, 127, 5}, {true, true, false, false, false, false}},
      {"u16", 2, 0, {0, 65534, 65535, 1, 40000, 3}, {false, false, true, false, false, false}},
      {"s16", 2, 1, {-32768, -32767, -32766, 32767, 0, 1}, {true, true, false, false, false, false}},
      {"u32",
       4,
       0,
       {0, 4294967294.0L, 4294967295.0L, 1, 3000000000.0L, 2},
       {false, false, true, false, false, false}},
      {"s32",
       4,
       1,
       {-2147483648.0L, -2147483647.0L, -2147483646.0L, 2147483647.0L, 0, -5},
       {true, true, false, false, false, false}},
      // -1e32 is the dummy; NaN, infinity and an elevation beyond the blank (1e300 / 4 + 10) are blank.
      {"f32", 4, 2, {-1e32L, 1.5L, nan, -2.25L, 3.4e38L, 0}, {true, false, true, false, false, false}},
      {"f64", 8, 2, {-1e32L, 1e300L, 2.5L, -7.125L, inf, 0.25L}, {true, true, false, false, true, false}},
  };
}

TEST(GeosoftElementTypes, EveryTypeInEveryStorageGivesItsElevations) {
  for (const TypeCase& c : Types()) {
    // Vector order: rows of 3 (KX 1), or columns of 2 (KX -1) holding the same nodes.
    const Bytes rows = Elements(c, {0, 1, 2, 3, 4, 5});
    const Bytes columns = Elements(c, {0, 3, 1, 4, 2, 5});
    const struct {
      const char* storage;
      Bytes file;
    } files[] = {
        {"rows", Header(c.es, c.sf, 3, 2, 1).Append(rows)},
        {"columns", Header(c.es, c.sf, 2, 3, -1).Append(columns)},
        {"compressed_rows", Compressed(c, rows, 3, 2, 1)},
        {"compressed_columns", Compressed(c, columns, 2, 3, -1)},
    };
    for (const auto& f : files) {
      SCOPED_TRACE(std::string(c.name) + " " + f.storage);
      test::MessageLog log;
      GridImport grid(log.Sink());
      ASSERT_TRUE(
          grid.LoadGrid(test::WriteFile(std::string("geosoft_type_") + c.name + "_" + f.storage, f.file)))
          << (log.texts.empty() ? "" : log.texts[0]);
      EXPECT_EQ(grid.formatCode, kFormatGeosoft);
      ASSERT_EQ(grid.nx, 3u);
      ASSERT_EQ(grid.ny, 2u);
      std::vector<double> kept;
      std::uint64_t blanks = 0;
      for (std::size_t k = 0; k < 6; ++k) {
        const float node = grid.Node(static_cast<std::uint32_t>(k % 3), static_cast<std::uint32_t>(k / 3));
        if (c.blank[k]) {
          ++blanks;
          EXPECT_EQ(node, kBlankNode) << k;
          continue;
        }
        // The value as its element holds it (a float rounds), then scaled in double.
        const long double element =
            c.es == 4 && c.sf == 2 ? static_cast<long double>(static_cast<float>(c.stored[k])) : c.stored[k];
        const double z = static_cast<double>(element) / kMult + kBase;
        EXPECT_EQ(node, static_cast<float>(z)) << k;
        kept.push_back(z);
      }
      EXPECT_EQ(grid.blankCount, blanks);
      EXPECT_DOUBLE_EQ(grid.zmin, *std::min_element(kept.begin(), kept.end()));
      EXPECT_DOUBLE_EQ(grid.zmax, *std::max_element(kept.begin(), kept.end()));
      long double sum = 0, squares = 0;
      for (double z : kept) sum += z;
      const long double mean = sum / kept.size();
      for (double z : kept) squares += (z - mean) * (z - mean);
      EXPECT_NEAR(grid.zmean, static_cast<double>(mean), 1e-12 * std::fabs(static_cast<double>(mean)));
      const double stddev = static_cast<double>(std::sqrt(squares / (kept.size() - 1)));
      EXPECT_NEAR(grid.zstddev, stddev, 1e-9 * stddev);
    }
  }
}

// Kinds the header can name that hold no elevations this tool reads: each is refused with its
// reason, naming the file, and no later reader is tried.
TEST(GeosoftElementTypes, KindsNotReadAreRefusedWithTheirReason) {
  Bytes lzrw1 = Header(1024 + 2, 1, 3, 2, 1);
  lzrw1.I32(static_cast<std::int32_t>(0xF8E7D8C7)).I32(1).I32(1).I32(2).Int(540, 8).I32(40).PadTo(600);
  Bytes rotated = Header(2, 1, 3, 2, 1);
  rotated.b[52 + 7] = 0x40;  // ROT = 2.0 (its other bytes 0)
  rotated.PadTo(512 + 12);
  struct Case {
    const char* name;
    Bytes file;
    const char* says;
  } cases[] = {
      {"colour", Header(4, 3, 3, 2, 1).PadTo(512 + 24), "is a colour grid"},
      {"int64", Header(8, 1, 3, 2, 1).PadTo(512 + 48), "elements of 8 bytes with sign flag 1 are no type"},
      {"float16", Header(2, 2, 3, 2, 1).PadTo(512 + 12), "elements of 2 bytes with sign flag 2 are no type"},
      {"lzrw1", lzrw1, "compressed with LZRW1"},
      {"rotated", rotated, "is rotated by 2 degrees"},
      {"block_outside", Header(1024 + 2, 1, 3, 2, 1).I32(0).I32(2).I32(1).I32(2).Int(540, 8).I32(400),
       "compressed block 1 of 1 lies outside the file"},
  };
  for (const Case& c : cases) {
    test::MessageLog log;
    GridImport grid(log.Sink());
    const std::string path = test::WriteFile(std::string("geosoft_refused_") + c.name, c.file);
    EXPECT_EQ(grid.ReadGeosoftGrid(path), kReaderFailed) << c.name;
    ASSERT_EQ(log.texts.size(), 1u) << c.name;
    EXPECT_NE(log.texts[0].find(path), std::string::npos) << log.texts[0];
    EXPECT_NE(log.texts[0].find(c.says), std::string::npos) << log.texts[0];
  }
}

// A compressed block whose stream is damaged fails the load with a message, as a file cut short does.
TEST(GeosoftElementTypes, ADamagedCompressedBlockFailsTheLoad) {
  const TypeCase c = Types()[3];
  Bytes file = Compressed(c, Elements(c, {0, 1, 2, 3, 4, 5}), 3, 2, 1);
  file.b[file.b.size() - 3] ^= 0xFF;
  test::MessageLog log;
  GridImport grid(log.Sink());
  const std::string path = test::WriteFile("geosoft_damaged_block", file);
  EXPECT_FALSE(grid.LoadGrid(path));
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(log.texts[0], "Geosoft grid " + path +
                              " cannot be read: compressed block 2 of 2 does not inflate to its 1 vectors");
}

}  // namespace
}  // namespace crustdens
