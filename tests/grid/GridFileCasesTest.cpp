// How grid files reach the readers, and what a file that claims too much costs: headers whose
// nodes the file cannot hold are refused before anything is allocated for them; a FIFO is read
// once, front to back; GDAL's virtual paths are read; a folder, and a text grid behind a UTF-8
// byte-order mark, are met as a user would expect.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GridFileBytes.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::MessageLog;

const fs::path kSurface = fs::path(CRUSTDENS_TEST_DATA) / "surface";

fs::path Scratch() {
  const fs::path folder = fs::path(CRUSTDENS_BINARY_DIR) / "test-grids" / "file-cases";
  fs::create_directories(folder);
  return folder;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double PeakResidentMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A classic netCDF header declaring z(y, x) of floats, with no values after it.
std::string NetcdfHeaderOnly(std::uint32_t ny, std::uint32_t nx) {
  std::string b("CDF\x01", 4);
  auto u32 = [&b](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>(v >> s & 0xFF));
  };
  auto name = [&](const char* n) {
    u32(1);
    b += n;
    b.append(3, '\0');
  };
  u32(0);
  u32(0x0A), u32(2), name("y"), u32(ny), name("x"), u32(nx);
  u32(0), u32(0);
  u32(0x0B), u32(1), name("z"), u32(2), u32(0), u32(1), u32(0), u32(0), u32(5), u32(4 * nx * ny);
  u32(static_cast<std::uint32_t>(b.size() + 4));
  return b;
}

// The absurd headers (also seeds of the grid fuzzers, fuzz/seeds/grids/absurd_*).
struct Absurd {
  const char* name;
  Bytes bytes;
  const char* reason;
};

std::vector<Absurd> AbsurdHeaders() {
  test::Surfer7Grid wide;
  wide.rows = 2;
  wide.columns = 300000000;
  return {
      {"surfer7_2x300M.grd",
       test::Surfer7Header().Append(test::Surfer7GridSection(wide)).Append(test::Surfer7DataSection({1, 2})),
       "ends at byte 116, but its header places 300000000 x 2 nodes of 8 bytes"},
      {"surfer6_32767x32767.grd", test::Surfer6(32767, 32767, 0, 1, 0, 1, 0, 1, {1, 2, 3}),
       "ends at byte 68, but its header places 32767 x 32767 nodes of 4 bytes"},
      {"geosoft_1Mx1M.grd", test::Geosoft({.ne = 1000000, .nv = 1000000}, {1, 2, 3}),
       "ends at byte 518, but its header places 1000000 x 1000000 nodes of 2 bytes"},
      {"netcdf_20000x40000.nc", Bytes().Raw(NetcdfHeaderOnly(20000, 40000)),
       "the values of the variable z would end past the end of the file"},
  };
}

TEST(GridFileCases, HeadersClaimingMoreThanTheFileHoldsAreRefusedBeforeAllocating) {
  for (const Absurd& c : AbsurdHeaders()) {
    const std::string path = test::WriteFile(c.name, c.bytes);
    const double before = PeakResidentMiB();
    MessageLog log;
    GridImport grid(log.Sink());
    EXPECT_FALSE(grid.LoadGrid(path)) << c.name;
    ASSERT_EQ(log.texts.size(), 1u) << c.name;
    EXPECT_NE(log.texts[0].find(path), std::string::npos) << log.texts[0];
    EXPECT_NE(log.texts[0].find(c.reason), std::string::npos) << log.texts[0];
    // Nothing was allocated for the claimed nodes (gigabytes, in each case).
    EXPECT_LT(PeakResidentMiB() - before, 64.0) << c.name;
  }
}

// Writes bytes into a new FIFO from another thread; the reader side opens it by its path.
class FifoWriter {
 public:
  FifoWriter(const fs::path& path, std::string bytes) : path_(path) {
    fs::remove(path_);
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    thread_ = std::thread([this, bytes = std::move(bytes)] {
      std::FILE* f = std::fopen(path_.c_str(), "wb");
      if (f == nullptr) return;
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    });
  }
  ~FifoWriter() {
    thread_.join();
    fs::remove(path_);
  }

 private:
  fs::path path_;
  std::thread thread_;
};

void ExpectSameGrid(const GridImport& a, const GridImport& b, const std::string& name) {
  EXPECT_EQ(a.formatCode, b.formatCode) << name;
  ASSERT_EQ(a.nx, b.nx) << name;
  ASSERT_EQ(a.ny, b.ny) << name;
  EXPECT_EQ(a.xmin, b.xmin) << name;
  EXPECT_EQ(a.ymin, b.ymin) << name;
  EXPECT_EQ(a.dx, b.dx) << name;
  EXPECT_EQ(a.zmean, b.zmean) << name;
  EXPECT_EQ(a.zstddev, b.zstddev) << name;
  EXPECT_EQ(a.blankCount, b.blankCount) << name;
  for (std::uint32_t ix = 0; ix < a.nx; ++ix) {
    for (std::uint32_t iy = 0; iy < a.ny; ++iy) EXPECT_EQ(a.Node(ix, iy), b.Node(ix, iy)) << name;
  }
}

TEST(GridFileCases, AGridThroughAFifoLoadsAsFromItsFile) {
  for (const char* name : {"surface_gdal.s7.grd", "surface_gdal.s6.grd", "surface_rows.geosoft.grd",
                           "surface_gdal.dsaa.grd", "surface_gdal.asc"}) {
    GridImport fromFile;
    ASSERT_TRUE(fromFile.LoadGrid((kSurface / name).string())) << name;
    const fs::path fifo = Scratch() / (std::string(name) + ".fifo");
    FifoWriter writer(fifo, Slurp(kSurface / name));
    MessageLog log;
    GridImport fromFifo(log.Sink());
    EXPECT_TRUE(fromFifo.LoadGrid(fifo.string())) << name;
    EXPECT_TRUE(log.texts.empty()) << name;
    ExpectSameGrid(fromFifo, fromFile, name);
  }
  // Vectors of columns need the file's rows out of order: a FIFO cannot give them.
  const fs::path fifo = Scratch() / "columns.fifo";
  FifoWriter writer(fifo, Slurp(kSurface / "surface_columns.geosoft.grd"));
  MessageLog log;
  GridImport grid(log.Sink());
  EXPECT_FALSE(grid.LoadGrid(fifo.string()));
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_NE(log.texts[0].find("column by column"), std::string::npos) << log.texts[0];
}

// A pipe that ends early: the message names the row the nodes ended in, not the first row of the
// block being read. GDAL's formats cannot come through a pipe: said, with the format.
TEST(GridFileCases, APipeThatEndsEarlyOrHoldsAFileOnlyFormatIsSaidAsSuch) {
  struct Case {
    fs::path file;
    std::size_t elementBytes;  // 0: the whole file, a format GDAL reads
    const char* says;
  } cases[] = {
      {kSurface / "surface_gdal.s6.grd", 4, "ends in node row 3 of 5"},
      {kSurface / "surface_gdal.s7.grd", 8, "ends in node row 3 of 5"},
      {kSurface / "surface_rows.geosoft.grd", 2, "ends in node row 3 of 5"},
      {kSurface / "surface.nc", 0, "holds a netCDF grid, which is read from a file only, not from a pipe"},
      {fs::path(CRUSTDENS_TEST_DATA) / "gdal/surface_area.tif", 0,
       "holds a GeoTIFF grid, which is read from a file only, not from a pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    std::string bytes = Slurp(c.file);
    if (c.elementBytes != 0) {
      // 7 x 5 nodes at the end of the file: keep two rows and one node of the third.
      const std::size_t rowBytes = 7 * c.elementBytes;
      bytes.resize(bytes.size() - 5 * rowBytes + 2 * rowBytes + c.elementBytes);
    }
    const fs::path fifo = Scratch() / (c.file.filename().string() + ".cut.fifo");
    FifoWriter writer(fifo, bytes);
    MessageLog log;
    GridImport grid(log.Sink());
    EXPECT_FALSE(grid.LoadGrid(fifo.string()));
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_NE(log.texts[0].find(c.says), std::string::npos) << log.texts[0];
    EXPECT_NE(log.texts[0].find(fifo.string()), std::string::npos) << log.texts[0];
  }
}

TEST(GridFileCases, GdalVirtualPathsAreRead) {
  const fs::path folder = Scratch();
  ASSERT_EQ(std::system(("gzip -c " + (kSurface / "surface_gdal.asc").string() + " > " +
                         (folder / "surface.asc.gz").string())
                            .c_str()),
            0);
  const fs::path tif = fs::path(CRUSTDENS_TEST_DATA) / "gdal/surface_area.tif";
  ASSERT_EQ(std::system(("gzip -c " + tif.string() + " > " + (folder / "surface.tif.gz").string()).c_str()),
            0);
  struct Case {
    std::string virtualPath;
    fs::path plain;
  } cases[] = {
      {"/vsigzip/" + (folder / "surface.asc.gz").string(), kSurface / "surface_gdal.asc"},  // a native reader
      {"/vsigzip/" + (folder / "surface.tif.gz").string(), tif},  // no native reader: GDAL
  };
  for (const Case& c : cases) {
    GridImport plain, packed;
    ASSERT_TRUE(plain.LoadGrid(c.plain.string()));
    EXPECT_TRUE(packed.LoadGrid(c.virtualPath)) << c.virtualPath;
    ExpectSameGrid(packed, plain, c.virtualPath);
  }
}

TEST(GridFileCases, AFolderIsNamedAsSuch) {
  MessageLog log;
  GridImport grid(log.Sink());
  EXPECT_FALSE(grid.LoadGrid(kSurface.string()));
  EXPECT_EQ(log.texts,
            std::vector<std::string>{"Grid file " + kSurface.string() + " is a folder, not a grid file"});
}

TEST(GridFileCases, TextGridsBehindAByteOrderMarkLoad) {
  for (const char* name : {"surface_gdal.asc", "surface_gdal.dsaa.grd"}) {
    GridImport plain, marked;
    ASSERT_TRUE(plain.LoadGrid((kSurface / name).string()));
    const std::string path =
        test::WriteFile(std::string("bom_") + name, Bytes().Raw("\xEF\xBB\xBF").Raw(Slurp(kSurface / name)));
    EXPECT_TRUE(marked.LoadGrid(path)) << name;
    ExpectSameGrid(marked, plain, name);
  }
}

}  // namespace
}  // namespace crustdens
