// The classic netCDF header check: the files GDAL and GMT write pass; headers damaged in each
// of the ways the walk guards against are caught with their reason, and LoadGrid then fails with
// a message instead of handing the file to the netCDF library (which crashes on some of them).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "grid/formats/NetcdfClassicHeader.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

// A CDF-1 header written field by field (big-endian), as the format describes it.
struct Cdf1 {
  std::string bytes = std::string("CDF\x01", 4);
  Cdf1& U32(std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<char>(v >> s & 0xFF));
    return *this;
  }
  Cdf1& Name(const std::string& n) {
    U32(static_cast<std::uint32_t>(n.size()));
    bytes += n;
    bytes.append((4 - n.size() % 4) % 4, '\0');
    return *this;
  }
  Cdf1& Absent() { return U32(0).U32(0); }
};

// numrecs 0; dimensions x = 3, y = 2; one global attribute; one float variable z(y, x).
Cdf1 Sound(std::uint32_t dimensionCount = 2, std::uint32_t secondDimension = 1, std::uint32_t type = 5) {
  Cdf1 h;
  h.U32(0).U32(0x0A).U32(dimensionCount).Name("x").U32(3).Name("y").U32(2);
  h.U32(0x0C).U32(1).Name("title").U32(2).U32(5).bytes += std::string("grid\0\0\0\0", 8);
  h.U32(0x0B).U32(1).Name("z").U32(2).U32(0).U32(secondDimension).Absent().U32(type).U32(24);
  h.U32(static_cast<std::uint32_t>(h.bytes.size() + 4));
  h.bytes.append(24, '\0');
  return h;
}

std::string Write(const std::string& bytes, const std::string& name) {
  const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(ClassicNetcdfHeader, FilesWrittenByGdalAndGmtPass) {
  for (const char* name : {"gdal/surface_gdal.nc", "gdal/surface_gmt.nc", "gdal/surface_packed.nc",
                           "gdal/surface_pixel.nc", "surface/surface.nc"}) {
    EXPECT_EQ(ClassicNetcdfHeaderFault(std::string(CRUSTDENS_TEST_DATA) + "/" + name), std::nullopt) << name;
  }
  EXPECT_EQ(ClassicNetcdfHeaderFault(Write(Sound().bytes, "cdf1_sound.nc")), std::nullopt);
  // Not classic netCDF at all: nothing to say.
  EXPECT_EQ(ClassicNetcdfHeaderFault(std::string(CRUSTDENS_TEST_DATA) + "/gdal/surface_gdal_nc4.nc"),
            std::nullopt);
}

TEST(ClassicNetcdfHeader, DamagedHeadersAreCaught) {
  std::string cut = Sound().bytes;
  cut.resize(40);
  Cdf1 duplicate;
  duplicate.U32(0).U32(0x0A).U32(2).Name("x").U32(3).Name("x").U32(2).Absent().Absent();
  Cdf1 hugeName;
  hugeName.U32(0).U32(0x0A).U32(1).U32(0x7FFFFFF0).bytes.append(16, 'x');
  Cdf1 wrongTag;
  wrongTag.U32(0).U32(0x0B).U32(1);
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"dimension count with its top bit flipped", Sound(0x80000002u).bytes, "more than the file can hold"},
      {"header cut short", cut, "ends early"},
      {"variable naming a dimension that is not there", Sound(2, 7).bytes, "names the dimension 7 of 2"},
      {"value type that does not exist", Sound(2, 1, 12).bytes, "a value type is 12"},
      {"two dimensions of one name", duplicate.bytes, "the dimension name x appears twice"},
      {"name longer than the file", hugeName.bytes, "a name has the length"},
      {"variable list where the dimensions belong", wrongTag.bytes, "the dimension list has the tag 11"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> fault = ClassicNetcdfHeaderFault(Write(c.bytes, "cdf1_damaged.nc"));
    ASSERT_TRUE(fault.has_value()) << c.name;
    EXPECT_NE(fault->find(c.reason), std::string::npos) << c.name << ": " << *fault;
  }
}

TEST(ClassicNetcdfHeader, LoadGridFailsWithAMessageInsteadOfCrashing) {
  // A one-bit flip of the dimension count of a file GDAL wrote: the netCDF library of Debian 12
  // dies on it with a segmentation fault.
  std::ifstream in(std::string(CRUSTDENS_TEST_DATA) + "/gdal/surface_gdal.nc", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 12u);
  bytes[12] = static_cast<char>(bytes[12] ^ 0x80);
  const std::string path = Write(bytes, "surface_gdal_flipped.nc");
  std::vector<std::string> texts;
  GridImport grid([&](std::string_view t) { texts.emplace_back(t); });
  EXPECT_FALSE(grid.LoadGrid(path));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0],
            "Grid file " + path +
                " is a damaged netCDF file: it claims 2147483650 dimensions, more than the file can hold");
}

}  // namespace
}  // namespace crustdens
