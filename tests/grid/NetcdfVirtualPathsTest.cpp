// Classic netCDF files inside archives (GDAL's /vsigzip/, /vsizip/, /vsitar/) are checked before
// GDAL opens them, as plain files are: a damaged count fails with a message instead of crashing the
// netCDF library, a file cut inside its values fails instead of loading made-up nodes, and a sound
// file loads to the nodes it holds.
#include <cpl_vsi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ClassicNetcdfBytes.h"
#include "MessageLog.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

using test::MessageLog;

std::string Folder() { return std::string(CRUSTDENS_BINARY_DIR) + "/"; }

// Writes bytes through GDAL's virtual file layer to path (a /vsigzip/ or /vsizip/ path).
void WriteVirtual(const std::string& path, const std::string& bytes) {
  VSILFILE* file = VSIFOpenL(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  EXPECT_EQ(VSIFWriteL(bytes.data(), 1, bytes.size(), file), bytes.size());
  VSIFCloseL(file);
}

// A tar archive of one file, member.nc (POSIX ustar: a 512-byte header, the content padded to 512
// bytes, two empty blocks).
std::string TarOf(const std::string& bytes) {
  std::string header(512, '\0');
  auto field = [&header](std::size_t at, const std::string& text) { header.replace(at, text.size(), text); };
  char number[16];
  field(0, "member.nc");
  field(100, "0000644");
  field(108, "0000000");
  field(116, "0000000");
  std::snprintf(number, sizeof number, "%011llo", static_cast<unsigned long long>(bytes.size()));
  field(124, number);
  field(136, "00000000000");
  field(156, "0");
  field(257, "ustar");
  field(263, "00");
  field(148, "        ");
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  std::snprintf(number, sizeof number, "%06o", sum);
  field(148, std::string(number, 6) + std::string("\0 ", 2));
  std::string tar = header + bytes;
  tar.append((512 - bytes.size() % 512) % 512, '\0');
  tar.append(1024, '\0');
  return tar;
}

// The ways a file reaches the readers: each stores the bytes under name and gives the path to load.
struct Route {
  const char* name;
  std::function<std::string(const std::string& bytes, const std::string& name)> store;
};

std::vector<Route> Routes() {
  return {
      {"plain file",
       [](const std::string& bytes, const std::string& name) {
         std::ofstream(Folder() + name, std::ios::binary) << bytes;
         return Folder() + name;
       }},
      {"gzip",
       [](const std::string& bytes, const std::string& name) {
         WriteVirtual("/vsigzip/" + Folder() + name + ".gz", bytes);
         return "/vsigzip/" + Folder() + name + ".gz";
       }},
      {"zip",
       [](const std::string& bytes, const std::string& name) {
         std::remove((Folder() + name + ".zip").c_str());
         WriteVirtual("/vsizip/" + Folder() + name + ".zip/" + name, bytes);
         return "/vsizip/" + Folder() + name + ".zip/" + name;
       }},
      {"tar",
       [](const std::string& bytes, const std::string& name) {
         std::ofstream(Folder() + name + ".tar", std::ios::binary) << TarOf(bytes);
         return "/vsitar/" + Folder() + name + ".tar/member.nc";
       }},
  };
}

// A 36 x 18 grid of 10-degree squares.
float Value(std::uint32_t c, std::uint32_t r) { return static_cast<float>((c * 7 + r * 13) % 200) - 50.0f; }
std::string SoundBytes() { return test::LonLatGrid(36, 18, -175.0, -85.0, 10.0, Value).Bytes(); }

void PutU32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(v >> (24 - 8 * k) & 0xFF);
}

// The bytes with the count of the list tagged tag (0x0A dimensions, 0x0B variables) replaced.
std::string WithCount(std::string bytes, std::uint32_t tag, std::uint32_t count) {
  std::string tagBytes(4, '\0');
  PutU32(tagBytes, 0, tag);
  const std::size_t at = bytes.find(tagBytes, 8);
  EXPECT_NE(at, std::string::npos);
  PutU32(bytes, at + 4, count);
  return bytes;
}

TEST(NetcdfVirtualPaths, DamagedOrCutFilesFailWithTheirReasonOnEveryRoute) {
  const std::string sound = SoundBytes();
  struct Damage {
    const char* name;
    std::string bytes;
    std::string reason;
  } damages[] = {
      {"dimension count", WithCount(sound, 0x0A, 0x7FFFFFF0),
       "it claims 2147483632 dimensions, more than the file can hold"},
      {"variable count", WithCount(sound, 0x0B, 0x7FFFFFF0),
       "it claims 2147483632 variables, more than the file can hold"},
      {"cut inside the last row", sound.substr(0, sound.size() - 20),
       "the values of the variable z would end past the end of the file at byte " +
           std::to_string(sound.size() - 20)},
  };
  for (const Route& route : Routes()) {
    int k = 0;
    for (const Damage& damage : damages) {
      SCOPED_TRACE(std::string(route.name) + ", " + damage.name);
      // A name of its own for each file: GDAL keeps what it learnt of an archive by its name.
      const std::string path = route.store(damage.bytes, "damaged_grid_" + std::to_string(k++) + ".nc");
      MessageLog messages;
      GridImport grid(messages.Sink());
      EXPECT_FALSE(grid.LoadGrid(path));
      ASSERT_EQ(messages.texts.size(), 1u);
      EXPECT_EQ(messages.texts[0], "Grid file " + path + " is a damaged netCDF file: " + damage.reason);
    }
  }
}

TEST(NetcdfVirtualPaths, SoundFilesLoadOnEveryRoute) {
  for (const Route& route : Routes()) {
    SCOPED_TRACE(route.name);
    const std::string path = route.store(SoundBytes(), "sound_grid.nc");
    MessageLog messages;
    GridImport grid(messages.Sink());
    ASSERT_TRUE(grid.LoadGrid(path));
    EXPECT_TRUE(messages.texts.empty());
    ASSERT_EQ(grid.nx, 36u);
    ASSERT_EQ(grid.ny, 18u);
    EXPECT_DOUBLE_EQ(grid.ymin, -85.0);
    EXPECT_DOUBLE_EQ(grid.xmin, -175.0);
    for (std::uint32_t r = 0; r < 18; ++r) {
      for (std::uint32_t c = 0; c < 36; ++c) ASSERT_EQ(grid.Node(c, r), Value(c, r)) << c << ", " << r;
    }
  }
}

}  // namespace
}  // namespace crustdens
