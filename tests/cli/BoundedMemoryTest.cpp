// Memory of a run and of grid-info on a grid larger than the memory they may take: the program runs
// as a child process, and its peak resident memory (getrusage of the child) stays under a budget
// that the grid's nodes alone would exceed, also where a cell's rows across the grid's width would.
// A run whose memory cannot be had ends with exit status 1 and its reason, leaving no file.
#include <fcntl.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRuns.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kBudgetMiB = 160.0;

// A global 2 arc-minute Surfer 6 grid (10801 x 5401 nodes, 233 MB of floats), written a row at a
// time: a relief of a few kilometres with some blank nodes.
fs::path WriteLargeGrid(const fs::path& folder) {
  constexpr int kNx = 10801, kNy = 5401;
  const fs::path path = folder / "global_2m.grd";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  const std::int16_t counts[2] = {kNx, kNy};
  const double limits[6] = {-180, 180, -90, 90, -6000, 6000};
  std::fwrite("DSBB", 1, 4, f);
  std::fwrite(counts, sizeof counts, 1, f);
  std::fwrite(limits, sizeof limits, 1, f);
  std::vector<float> row(kNx);
  for (int iy = 0; iy < kNy; ++iy) {
    for (int ix = 0; ix < kNx; ++ix) {
      row[ix] = (ix + iy) % 997 == 0
                    ? 1.70141e38f
                    : static_cast<float>(3000.0 * std::sin(ix * 0.003) * std::cos(iy * 0.005));
    }
    std::fwrite(row.data(), sizeof(float), row.size(), f);
  }
  std::fclose(f);
  return path;
}

// Runs a program of the build (its path under the build folder) with the arguments; its exit status
// and peak resident memory in MiB.
std::pair<int, double> RunBuilt(const std::string& relative, const std::vector<std::string>& arguments) {
  const std::string program = std::string(CRUSTDENS_BINARY_DIR) + "/" + relative;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return {-1, 0.0};
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The same for crustdens.
std::pair<int, double> RunChild(const std::vector<std::string>& arguments) {
  return RunBuilt("src/cli/crustdens", arguments);
}

// A Surfer 7 grid of nx x ny nodes of 0 m from (x0, y0) on, spacing d, written as a sparse file:
// only its header takes room on the disk.
fs::path WriteSparseSurfer7(const fs::path& path, std::int32_t nx, std::int32_t ny, double x0, double y0,
                            double d) {
  std::ofstream f(path, std::ios::binary);
  const auto put = [&f](const auto& v) { f.write(reinterpret_cast<const char*>(&v), sizeof v); };
  f.write("DSRB", 4);
  put(std::int32_t{4});
  put(std::int32_t{2});
  f.write("GRID", 4);
  put(std::int32_t{72});
  put(ny);
  put(nx);
  for (double v : {x0, y0, d, d, 0.0, 0.0, 0.0, 1.70141e38}) put(v);
  const std::uint64_t bytes = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny) * 8;
  f.write("DATA", 4);
  put(static_cast<std::int32_t>(std::min<std::uint64_t>(bytes, 0x7fffffff)));
  f.close();
  fs::resize_file(path, fs::file_size(path) + bytes);
  return path;
}

// A model of one cell in every degree of longitude along latitude lat, land and sea.
std::pair<fs::path, fs::path> WriteBand(const fs::path& folder, double lat) {
  const fs::path bnds = folder / "band_bnds.dat", rho = folder / "band_rho.dat";
  std::ofstream b(bnds), r(rho);
  for (int i = 0; i < 360; ++i) {
    const double lon = -179.5 + i, top = i % 2 ? 500.0 : -800.0;
    b << lon << ' ' << lat << ' ' << std::max(top, 0.0) << ' ' << top;
    for (int k = 2; k < 10; ++k) b << ' ' << top - 100.0 - 4000.0 * (k - 2);
    b << '\n';
    r << lon << ' ' << lat << " 1.02 0.92 2.1 2.2 2.4 2.7 2.8 2.9 3.3\n";
  }
  return {bnds, rho};
}

TEST(BoundedMemory, ARunAndGridInfoOnAGridLargerThanTheBudgetStayUnderIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident memory under AddressSanitizer (shadow memory, quarantine) is not the program's";
#endif
  const fs::path folder = fs::path(CRUSTDENS_BINARY_DIR) / "bounded-memory";
  fs::create_directories(folder);
  const fs::path grid = WriteLargeGrid(folder);
  ASSERT_GT(static_cast<double>(fs::file_size(grid)) / (1 << 20), kBudgetMiB);
  const std::string stream = std::string(CRUSTDENS_TEST_DATA) + "/stream/";
  for (const char* type : {"topo", "crust"}) {
    const auto [status, peak] =
        RunChild({"run", "--boundaries", stream + "bnds.dat", "--densities", stream + "rho.dat", "--grid",
                  grid.string(), "--type", type, "--output", (folder / "out.dat").string(), "--quiet"});
    EXPECT_EQ(status, 0) << type;
    EXPECT_LT(peak, kBudgetMiB) << type;
    std::printf("peak resident memory of a %s run: %.0f MiB\n", type, peak);
  }
  const auto [status, peak] = RunChild({"grid-info", grid.string()});
  EXPECT_EQ(status, 0);
  EXPECT_LT(peak, kBudgetMiB);
  std::printf("peak resident memory of grid-info: %.0f MiB\n", peak);
  fs::remove_all(folder);
}

// A 6 arc-second strip around the globe, a degree tall (216000 x 601 nodes): the rows under one
// band of cells alone take 500 MiB.
TEST(BoundedMemory, AGridWiderThanTheBudgetAllowsForACellsRowsStaysUnderIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident memory under AddressSanitizer (shadow memory, quarantine) is not the program's";
#endif
  const fs::path folder = fs::path(CRUSTDENS_BINARY_DIR) / "bounded-memory-wide";
  fs::create_directories(folder);
  constexpr double kSpacing = 1.0 / 600.0;
  const fs::path grid =
      WriteSparseSurfer7(folder / "strip.grd", 216000, 601, -180.0 + kSpacing / 2, 10.0, kSpacing);
  const auto [bnds, rho] = WriteBand(folder, 10.5);
  const fs::path out = folder / "out.dat";
  const auto [status, peak] =
      RunChild({"run", "--boundaries", bnds.string(), "--densities", rho.string(), "--grid", grid.string(),
                "--type", "crust", "--output", out.string(), "--quiet"});
  EXPECT_EQ(status, 0);
  EXPECT_LT(peak, kBudgetMiB);
  std::printf("peak resident memory of a run over a 216000-node-wide grid: %.0f MiB\n", peak);
  std::ifstream lines(out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) ++count;
  EXPECT_EQ(count, 361);  // the header and every cell
  fs::remove_all(folder);
}

// A GDAL virtual raster of 400000 x 256 nodes of 0 m (a VRT band without sources) in GDAL's
// blocks of 128 rows: a strip of whole blocks would hold 100 MB of elements and twice that as
// nodes.
TEST(BoundedMemory, AGdalGridInTallBlocksStaysUnderIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident memory under AddressSanitizer (shadow memory, quarantine) is not the program's";
#endif
  const fs::path folder = fs::path(CRUSTDENS_BINARY_DIR) / "bounded-memory-vrt";
  fs::create_directories(folder);
  const fs::path grid = folder / "wide.vrt";
  std::ofstream(grid) << "<VRTDataset rasterXSize=\"400000\" rasterYSize=\"256\"><GeoTransform>-180,0.0009,0,"
                         "10.2304,0,-0.0009</GeoTransform><VRTRasterBand dataType=\"Int16\" band=\"1\"/>"
                         "</VRTDataset>\n";
  const auto [bnds, rho] = WriteBand(folder, 10.5);
  const auto [status, peak] =
      RunChild({"run", "--boundaries", bnds.string(), "--densities", rho.string(), "--grid", grid.string(),
                "--type", "crust", "--output", (folder / "out.dat").string(), "--quiet"});
  EXPECT_EQ(status, 0);
  EXPECT_LT(peak, kBudgetMiB);
  const auto [infoStatus, infoPeak] = RunChild({"grid-info", grid.string()});
  EXPECT_EQ(infoStatus, 0);
  EXPECT_LT(infoPeak, kBudgetMiB);
  std::printf("peak resident memory over a VRT in tall blocks: run %.0f MiB, grid-info %.0f MiB\n", peak,
              infoPeak);
  fs::remove_all(folder);
}

// Runs the program with its address space limited to limitBytes, its standard error into errors;
// its exit status (-1 when it did not exit).
int RunWithAddressSpace(const std::vector<std::string>& arguments, rlim_t limitBytes,
                        const fs::path& errors) {
  const std::string program = std::string(CRUSTDENS_BINARY_DIR) + "/src/cli/crustdens";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{limitBytes, limitBytes};
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::setrlimit(RLIMIT_AS, &limit) != 0 || fd < 0 || ::dup2(fd, 2) < 0) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A grid claiming 400 million columns: its rows cannot be had in 1.5 GB of address space.
TEST(BoundedMemory, MemoryThatCannotBeHadEndsTheRunWithItsReasonAndNoFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  const fs::path folder = fs::path(CRUSTDENS_BINARY_DIR) / "bounded-memory-none";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path grid = WriteSparseSurfer7(folder / "huge.grd", 400000000, 2, -180.0, 10.0, 360.0 / 4e8);
  const auto [bnds, rho] = WriteBand(folder, 10.5);
  const fs::path errors = fs::path(CRUSTDENS_BINARY_DIR) / "bounded-memory-none.err";
  const int status = RunWithAddressSpace({"run", "--boundaries", bnds.string(), "--densities", rho.string(),
                                          "--grid", grid.string(), "--output", (folder / "out.dat").string()},
                                         rlim_t{1500} << 20, errors);
  EXPECT_EQ(status, 1);
  std::stringstream text;
  text << std::ifstream(errors).rdbuf();
  EXPECT_NE(text.str().find("not enough memory"), std::string::npos) << text.str();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"band_bnds.dat", "band_rho.dat", "huge.grd"}));
  fs::remove_all(folder);
  fs::remove(errors);
}

// A GeoTIFF of one DEFLATE strip, the whole grid in a single block (what gdal_translate -co
// COMPRESS=DEFLATE -co BLOCKYSIZE=ny writes): GDAL decodes the block whole, so each use may hold it
// once beyond the budget; never twice. GDAL writes the file of rows 0 m or 3000 m high.
fs::path WriteOneStripTiff(const fs::path& path, int nx, int ny, bool sparse) {
  GDALAllRegister();
  const std::string rows = "BLOCKYSIZE=" + std::to_string(ny);
  const char* options[] = {"COMPRESS=DEFLATE", rows.c_str(), sparse ? "SPARSE_OK=TRUE" : "SPARSE_OK=FALSE",
                           nullptr};
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDatasetUniquePtr ds(driver->Create(path.c_str(), nx, ny, 1, GDT_Float32, const_cast<char**>(options)));
  EXPECT_TRUE(ds);
  if (!ds) return path;
  double gt[6] = {-180.0, 360.0 / nx, 0.0, 90.0, 0.0, -180.0 / ny};
  ds->SetGeoTransform(gt);
  if (!sparse) {
    std::vector<float> row(static_cast<std::size_t>(nx));
    for (int r = 0; r < ny; ++r) {
      std::fill(row.begin(), row.end(), r % 2 ? 3000.0f : 0.0f);
      EXPECT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, r, nx, 1, row.data(), nx, 1, GDT_Float32, 0, 0,
                                               nullptr),
                CE_None);
    }
  }
  return path;
}

TEST(BoundedMemory, AGeoTiffOfOneCompressedStripHoldsTheBlockOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident memory under AddressSanitizer (shadow memory, quarantine) is not the program's";
#endif
  const fs::path folder = fs::path(CRUSTDENS_BINARY_DIR) / "bounded-memory-strip";
  fs::create_directories(folder);
  constexpr int kNx = 10800, kNy = 5400;
  constexpr double kBlockMiB = kNx * double{kNy} * 4 / (1 << 20);
  const fs::path grid = WriteOneStripTiff(folder / "one_strip.tif", kNx, kNy, false);
  ASSERT_LT(fs::file_size(grid), std::uintmax_t{4} << 20);
  const auto [bnds, rho] = WriteBand(folder, 10.5);
  const auto [status, peak] =
      RunChild({"run", "--boundaries", bnds.string(), "--densities", rho.string(), "--grid", grid.string(),
                "--type", "topo", "--output", (folder / "out.dat").string(), "--quiet"});
  EXPECT_EQ(status, 0);
  EXPECT_LT(peak, kBudgetMiB + kBlockMiB);
  const auto [infoStatus, infoPeak] = RunChild({"grid-info", grid.string()});
  EXPECT_EQ(infoStatus, 0);
  EXPECT_LT(infoPeak, kBudgetMiB + kBlockMiB);
  std::printf("peak resident memory over one %.0f MiB DEFLATE strip: run %.0f MiB, grid-info %.0f MiB\n",
              kBlockMiB, peak, infoPeak);
  fs::remove_all(folder);
}

// A block over 1 GiB (21600 x 21600 floats in one strip, left sparse so that the file is tiny) is
// refused before it is decoded, with the way to retile it: read from the GeoTIFF itself or through
// a VRT of small blocks over it (written by GDAL's gdalbuildvrt), which names the file to retile.
TEST(BoundedMemory, ABlockOverTheLimitIsRefusedWithTheWayToRetile) {
  const fs::path folder = fs::path(CRUSTDENS_BINARY_DIR) / "bounded-memory-block";
  fs::create_directories(folder);
  const fs::path strip = WriteOneStripTiff(folder / "huge_strip.tif", 21600, 21600, true);
  const fs::path vrt = folder / "over_strip.vrt";
  {
    const char* sources[] = {strip.c_str(), nullptr};
    GDALDatasetUniquePtr copy(
        GDALDataset::FromHandle(GDALBuildVRT(vrt.c_str(), 1, nullptr, sources, nullptr, nullptr)));
    ASSERT_TRUE(copy);
    int blockX = 0, blockY = 0;
    copy->GetRasterBand(1)->GetBlockSize(&blockX, &blockY);
    ASSERT_LE(std::uint64_t(blockX) * std::uint64_t(blockY) * 4, std::uint64_t{1} << 20);  // the VRT's own
  }
  const fs::path errors = folder / "errors.txt";
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves far more address space than any limit allows: the refusal is
  // checked under the limit the test runs with.
  rlimit current{};
  ::getrlimit(RLIMIT_AS, &current);
  const rlim_t limit = current.rlim_cur;
#else
  const rlim_t limit = rlim_t{4} << 30;
#endif
  const std::string retile =
      " is stored in blocks of 1779 MiB, more than the 1024 MiB a block may take; write "
      "it in tiles, e.g. gdal_translate -co TILED=YES " +
      strip.string() + " tiled.tif";
  for (const auto& [grid, refusal] :
       {std::pair{strip, "Grid file " + strip.string() + retile},
        std::pair{vrt, "Grid file " + vrt.string() + " reads " + strip.string() + ", which" + retile}}) {
    SCOPED_TRACE(grid.string());
    const int status = RunWithAddressSpace({"grid-info", grid.string()}, limit, errors);
    EXPECT_EQ(status, 1);
    std::stringstream text;
    text << std::ifstream(errors).rdbuf();
    EXPECT_NE(text.str().find(refusal), std::string::npos) << text.str();
  }
  fs::remove_all(folder);
}

}  // namespace

// A one-line model of 1-arc-minute cells with a result grid of the globe (21600 x 10800 cells, 1.9
// GB as doubles): the grid is written a row at a time from the cells written, in each format, and
// the one value is where GDAL reads it.
TEST(BoundedMemory, AFineResultGridOfOneCellStaysUnderIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident memory under AddressSanitizer (shadow memory, quarantine) is not the program's";
#endif
  const fs::path folder = fs::path(CRUSTDENS_BINARY_DIR) / "bounded-memory-result-grid";
  fs::remove_all(folder);
  fs::create_directories(folder);
  // The centre of one 1/60-degree cell.
  const std::string lonLat = crustdens::testfiles::WriteOneArcMinuteCell(folder);
  constexpr std::uintmax_t kGridBytes = std::uintmax_t{21600} * 10800 * sizeof(double);
  for (const char* name : {"density.nc", "density.tif", "density.grd"}) {
    SCOPED_TRACE(name);
    const fs::path grid = folder / name;
    const auto [status, peak] = RunChild(
        {"run", "--boundaries", (folder / "bnds.dat").string(), "--densities", (folder / "rho.dat").string(),
         "--upper", "water", "--cell-size", crustdens::testfiles::kOneArcMinute, "--output",
         (folder / "out.dat").string(), "--grid-output", grid.string(), "--quiet"});
    EXPECT_EQ(status, 0);
    EXPECT_LT(peak, kBudgetMiB);
    ASSERT_TRUE(fs::exists(grid));
    EXPECT_GE(fs::file_size(grid), kGridBytes);
    // The netCDF grid holds masses and loads beside the density: GDAL names its variable.
    const std::string density =
        grid.extension() == ".nc" ? "NETCDF:\"" + grid.string() + "\":density" : grid.string();
    const std::string value =
        crustdens::testfiles::CommandOutput("gdallocationinfo -valonly -geoloc '" + density + "' " + lonLat);
    const std::string empty = crustdens::testfiles::CommandOutput("gdallocationinfo -valonly -geoloc '" +
                                                                  density + "' 10.025 20.008333333333333");
    const auto cells = crustdens::testfiles::TextOutputCells(folder / "out.dat");
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_NEAR(std::stod(value), cells.begin()->second, 0.0005);
    // The cell east of it holds no value: NaN, or Surfer's blank.
    EXPECT_TRUE(empty.find("nan") != std::string::npos || std::stod(empty) > 1e38) << empty;
    fs::remove(grid);
  }
  fs::remove_all(folder);
}

// The whole-grid load of the tools, tests and benchmarks, on a binary grid whose file holds every
// node its header claims: the nodes are held once, in the grid's columns, not gathered first and
// then copied (which held them twice).
TEST(BoundedMemory, AWholeGridLoadHoldsTheNodesOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident memory under AddressSanitizer (shadow memory, quarantine) is not the program's";
#endif
  const fs::path folder = fs::path(CRUSTDENS_BINARY_DIR) / "bounded-memory-whole-load";
  fs::remove_all(folder);
  fs::create_directories(folder);
  constexpr std::int32_t kNx = 8000, kNy = 6000;
  const fs::path grid = WriteSparseSurfer7(folder / "zeros.grd", kNx, kNy, 0.0, 0.0, 0.01);
  const double nodeMiB = static_cast<double>(kNx) * kNy * sizeof(float) / 1048576.0;  // 183 MiB
  const auto [status, peak] = RunBuilt("src/tools/load_grid", {grid.string()});
  EXPECT_EQ(status, 0);
  EXPECT_GT(peak, nodeMiB);
  // Beside the nodes: the libraries and the reader's blocks, some 60 MiB.
  EXPECT_LT(peak, nodeMiB + 100.0);
  std::printf("whole-grid load of %.0f MiB of nodes: peak %.0f MiB\n", nodeMiB, peak);
  fs::remove_all(folder);
}
