// Every binary fixture cut short at a sample of byte lengths: the load never crashes and either
// gives the complete grid (the same as the whole file's) or fails with nothing held.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GridFileBytes.h"
#include "TestFiles.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

struct Loaded {
  bool ok = false;
  std::uint32_t nx = 0, ny = 0, blankCount = 0;
  double xmin = 0, ymin = 0, dx = 0, dy = 0, zmean = 0, zstddev = 0;
  std::vector<float> nodes;

  bool operator==(const Loaded& o) const {
    // Bitwise node comparison, so NaN nodes compare equal to themselves.
    return ok == o.ok && nx == o.nx && ny == o.ny && blankCount == o.blankCount && xmin == o.xmin &&
           ymin == o.ymin && dx == o.dx && dy == o.dy && zmean == o.zmean && zstddev == o.zstddev &&
           nodes.size() == o.nodes.size() &&
           std::memcmp(nodes.data(), o.nodes.data(), nodes.size() * sizeof(float)) == 0;
  }
};

Loaded Load(const std::string& path, std::size_t& messages) {
  test::MessageLog log;
  GridImport grid(log.Sink());
  Loaded result;
  result.ok = grid.LoadGrid(path);
  messages = log.texts.size();
  if (!result.ok) {
    // A failed load holds nothing.
    EXPECT_EQ(grid.formatCode, kFormatNone);
    EXPECT_FALSE(grid.inMemory);
    return result;
  }
  EXPECT_TRUE(grid.inMemory);
  result.nx = grid.nx;
  result.ny = grid.ny;
  result.blankCount = grid.blankCount;
  result.xmin = grid.xmin;
  result.ymin = grid.ymin;
  result.dx = grid.dx;
  result.dy = grid.dy;
  result.zmean = grid.zmean;
  result.zstddev = grid.zstddev;
  result.nodes.assign(grid.data[0], grid.data[0] + grid.NodeCount());
  return result;
}

// All lengths up to 600 bytes, then every 97th, and the last bytes before the end.
std::vector<std::size_t> SampleLengths(std::size_t size) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n < size; n += n < 600 ? 1 : 97) lengths.push_back(n);
  for (std::size_t back = 1; back <= 9 && back <= size; ++back) lengths.push_back(size - back);
  return lengths;
}

void CheckTruncations(const std::string& name, const test::Bytes& whole) {
  SCOPED_TRACE(name);
  std::size_t messages = 0;
  const Loaded full = Load(test::WriteFile("cut_full_" + name, whole), messages);
  ASSERT_TRUE(full.ok);
  std::size_t failed = 0;
  for (std::size_t length : SampleLengths(whole.b.size())) {
    const Loaded cut = Load(test::WriteFile("cut_" + name, whole.Prefix(length)), messages);
    if (cut.ok) {
      EXPECT_TRUE(cut == full) << "cut at " << length << " loaded a different grid";
    } else {
      ++failed;
      EXPECT_LE(messages, 1u) << "cut at " << length;
    }
  }
  EXPECT_GT(failed, 0u);
}

TEST(Truncation, FixturesCutShortNeverLoadAPartialGrid) {
  const char* fixtures[] = {"surface_gdal.s6.grd", "surface_gmt.s6.grd", "surface_gdal.s7.grd",
                            "surface_rows.geosoft.grd", "surface_columns.geosoft.grd"};
  for (const char* name : fixtures) {
    CheckTruncations(name, test::ReadFileBytes(std::string(CRUSTDENS_TEST_DATA) + "/surface/" + name));
  }
  // Fault sections on both sides of the grid: a cut inside the trailing ones leaves the grid whole.
  test::Bytes faulted = test::Surfer7Header().Append(test::Surfer7Faults());
  faulted.Append(test::Surfer7GridSection({.rows = 3, .columns = 4}));
  std::vector<double> values(12);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.125 * static_cast<double>(i * i);
  faulted.Append(test::Surfer7DataSection(values)).Append(test::Surfer7Faults());
  CheckTruncations("faulted.s7.grd", faulted);
}

TEST(Truncation, RealFilesCutShortNeverLoadAPartialGrid) {
  CRUSTDENS_REQUIRE_REAL_DATA(CRUSTDENS_SHARED_DATA);
  for (const char* path : {"grids/geosoft_binary/om_short.grd", "grids/surfer6_binary/sample1.binary.grd",
                           "grids/surfer7_binary/sample1.surfer7.grd"}) {
    const std::string name = std::filesystem::path(path).filename().string();
    CheckTruncations(name, test::ReadFileBytes(std::string(CRUSTDENS_SHARED_DATA) + "/" + path));
  }
}

}  // namespace
}  // namespace crustdens
