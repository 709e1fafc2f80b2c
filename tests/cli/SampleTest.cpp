// crustdens-sample: the files it writes are complete, in the input layout, reproducible, and the
// model's land lies where the grid has land. The grid is read here byte by byte, not through the
// program's own readers.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "density/RunEngine.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

// Runs the sample generator through the shell and checks its files against each other, then feeds
// them to the main program. The two Surfer readers return nodes in one common form, floats indexed
// by iy * kNx + ix from the south-west corner, so that CheckLand, CheckEsri and the comparison
// between formats can share them. ReadTable supplies the model rows to CheckLayout and CheckLand.
// Fatal assertions inside these helpers leave only the helper, so the calling test goes on with
// its next step.
const fs::path kSample = fs::path(CRUSTDENS_BINARY_DIR) / "src" / "tools" / "crustdens-sample";
const fs::path kProgram = fs::path(CRUSTDENS_BINARY_DIR) / "src" / "cli" / "crustdens";

// Nodes lie every quarter degree with both ends included: 360 * 4 + 1 = 1441 columns and 180 * 4 +
// 1 = 721 rows.
constexpr int kNx = 1441;
constexpr int kNy = 721;

using crustdens::testfiles::ReadBytes;

// Copying the bytes out means `offset` need not be aligned for T. Nothing checks the range here,
// so callers must compare the file's size first.
template <typename T>
T LittleEndian(const std::string& bytes, std::size_t offset) {
  std::array<char, sizeof(T)> raw;
  std::memcpy(raw.data(), bytes.data() + offset, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(raw.begin(), raw.end());
  return std::bit_cast<T>(raw);
}

// The folder is not created here: the generator has to make it, and the usage error test relies on
// its absence.
fs::path TempFolder() { return crustdens::testfiles::FreshTestFolder("crustdens_sample_", /*create=*/false); }

bool Generate(const fs::path& folder, const std::string& extra = "") {
  return std::system(
             fmt::format("'{}' '{}' {} >/dev/null", kSample.string(), folder.string(), extra).c_str()) == 0;
}

// The Surfer 6 grid's nodes, row after row from the south, after checking its header.
std::vector<float> SurferNodes(const fs::path& path) {
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.size(), 56u + 4u * kNx * kNy);
  // The EXPECT above only records the failure; this return prevents reads beyond a short file.
  // ASSERT cannot be used in a function that returns a value.
  if (bytes.size() != 56u + 4u * kNx * kNy) return {};
  EXPECT_EQ(bytes.substr(0, 4), "DSBB");
  EXPECT_EQ(LittleEndian<std::int16_t>(bytes, 4), kNx);
  EXPECT_EQ(LittleEndian<std::int16_t>(bytes, 6), kNy);
  const double limits[] = {-180, 180, -90, 90};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(LittleEndian<double>(bytes, 8 + 8 * i), limits[i]);
  std::vector<float> nodes(static_cast<std::size_t>(kNx) * kNy);
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i] = LittleEndian<float>(bytes, 56 + 4 * i);
  const auto [low, high] = std::minmax_element(nodes.begin(), nodes.end());
  // The comparison is exact, so the header must hold the extremes of the nodes as stored in single
  // precision, not those of values before rounding.
  EXPECT_EQ(LittleEndian<double>(bytes, 40), *low);
  EXPECT_EQ(LittleEndian<double>(bytes, 48), *high);
  return nodes;
}

std::vector<std::vector<double>> ReadTable(const fs::path& path, std::size_t fields) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header line
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::istringstream fieldsIn(line);
    // The classic locale fixes the decimal point, whatever the global locale of the process is.
    fieldsIn.imbue(std::locale::classic());
    std::vector<double> row(fields);
    for (double& v : row) fieldsIn >> v;
    // A missing or unreadable field leaves the stream failed, which is reported here. Fields
    // beyond `fields` on a line are not noticed.
    EXPECT_TRUE(fieldsIn) << line;
    rows.push_back(row);
  }
  return rows;
}

// Columns 0 and 1 hold longitude and latitude. The density in column k belongs to the layer
// between boundary columns k and k + 1, hence 12 fields in one table and 11 in the other.
void CheckLayout(const fs::path& folder) {
  const auto boundaries = ReadTable(folder / "model_bnds.dat", 12);
  const auto densities = ReadTable(folder / "model_rho.dat", 11);
  ASSERT_EQ(boundaries.size(), 64800u);
  ASSERT_EQ(densities.size(), 64800u);
  int land = 0, ice = 0, ocean = 0, missingMiddle = 0;
  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    const auto& b = boundaries[i];
    const auto& d = densities[i];
    // Longitude runs fastest and rows start in the north: i = 361 gives -178.5 and 88.5. Halves
    // are exact in binary, so equality is fair.
    ASSERT_EQ(b[0], -179.5 + static_cast<double>(i % 360));
    ASSERT_EQ(b[1], 89.5 - static_cast<double>(i / 360));
    ASSERT_EQ(d[0], b[0]);
    ASSERT_EQ(d[1], b[1]);
    for (int k = 2; k < 11; ++k) ASSERT_GE(b[k], b[k + 1]) << "boundaries must not cross, line " << i + 2;
    for (int k = 2; k < 11; ++k) ASSERT_TRUE(d[k] >= 0.0 && d[k] <= 3.4) << "density, line " << i + 2;
    const bool isLand = b[3] > 0.0;
    land += isLand;
    // Sea needs a surface at exactly 0 and a plausible water density. A cell that is neither land
    // nor sea is counted in neither, and the sum checked after the loop then falls short of 64800.
    ocean += !isLand && b[2] == 0.0 && d[2] > 1.0;
    ice += b[3] > b[4] && d[3] > 0.9 && d[3] < 0.93;
    missingMiddle += b[6] == b[5];
    EXPECT_EQ(d[2] > 0.0, !isLand) << "water density where there is water, line " << i + 2;
    EXPECT_GT(d[10], 3.2);
  }
  EXPECT_EQ(land + ocean, 64800);
  // These limits are 12960 and 25920 cells. They count cells, not area, so the small cells near
  // the poles weigh as much as those at the equator.
  EXPECT_GT(land, 64800 / 5);
  EXPECT_LT(land, 64800 * 2 / 5);
  EXPECT_GT(ice, 1000);
  EXPECT_GT(missingMiddle, 1000);
}

// Land in the model exactly where the mean of the cell's grid nodes (to the centimetre) lies above
// sea level, and
// every land cell has a node above 0.
void CheckLand(const fs::path& folder) {
  const std::vector<float> nodes = SurferNodes(folder / "etopo15.grd");
  ASSERT_FALSE(nodes.empty());
  const auto boundaries = ReadTable(folder / "model_bnds.dat", 12);
  ASSERT_EQ(boundaries.size(), 64800u);
  for (const auto& b : boundaries) {
    // The index of the cell's western edge, and below it that of its southern edge: the centre
    // 10.5, 45.5 gives ix0 = 760 and iy0 = 540. Each cell owns the 4 by 4 nodes from that corner,
    // so the last column and the last row belong to no cell.
    const int ix0 = static_cast<int>((b[0] - 0.5 + 180.0) * 4.0);
    const int iy0 = static_cast<int>((b[1] - 0.5 + 90.0) * 4.0);
    double sum = 0.0;
    bool anyAbove = false;
    for (int iy = iy0; iy < iy0 + 4; ++iy) {
      for (int ix = ix0; ix < ix0 + 4; ++ix) {
        const float v = nodes[static_cast<std::size_t>(iy) * kNx + ix];
        sum += v;
        anyAbove |= v > 0.0f;
      }
    }
    const bool land = b[3] > 0.0;
    // Rounding decides cells close to sea level: a mean of 0.004 becomes 0 and counts as sea,
    // while 0.006 becomes 0.01 and counts as land.
    const double mean = std::round(sum / 16.0 * 100.0) / 100.0;  // as the file writes it
    ASSERT_EQ(land, mean > 0.0) << b[0] << " " << b[1];
    ASSERT_TRUE(!land || anyAbove) << b[0] << " " << b[1];
    // Rounding to the centimetre moves the mean by at most 0.005; the rest is margin.
    ASSERT_NEAR(b[3], sum / 16.0, 0.006) << "bottom of water is the cell's mean height";
  }
  // Longitude -180 and 180 are the same meridian; the poles are single points.
  for (int iy = 0; iy < kNy; ++iy) {
    EXPECT_NEAR(nodes[static_cast<std::size_t>(iy) * kNx],
                nodes[static_cast<std::size_t>(iy) * kNx + kNx - 1], 0.01);
  }
  for (int iy : {0, kNy - 1}) {
    for (int ix = 1; ix < kNx; ++ix) {
      EXPECT_NEAR(nodes[static_cast<std::size_t>(iy) * kNx + ix], nodes[static_cast<std::size_t>(iy) * kNx],
                  0.01);
    }
  }
}

// `nodes` must be the full grid with the south row first, as SurferNodes returns it.
void CheckEsri(const fs::path& folder, const std::vector<float>& nodes) {
  std::ifstream in(folder / "etopo15.asc");
  in.imbue(std::locale::classic());
  std::string key;
  double value = 0.0;
  const std::pair<const char*, double> header[] = {{"ncols", kNx},      {"nrows", kNy},
                                                   {"xllcenter", -180}, {"yllcenter", -90},
                                                   {"cellsize", 0.25},  {"NODATA_value", -99999}};
  for (const auto& [name, expected] : header) {
    in >> key >> value;
    EXPECT_EQ(key, name);
    EXPECT_EQ(value, expected);
  }
  for (int iy = kNy - 1; iy >= 0; --iy) {  // rows from the north
    for (int ix = 0; ix < kNx; ++ix) {
      ASSERT_TRUE(in >> value);
      // The tolerance admits text rounded to one decimal: 12.34 written as 12.3 is off by 0.04.
      // The added 1e-9 lets exact halves pass despite floating-point error.
      ASSERT_NEAR(value, nodes[static_cast<std::size_t>(iy) * kNx + ix], 0.05 + 1e-9);
    }
  }
  // One more read must fail, which shows that no number follows the last node.
  EXPECT_FALSE(in >> value);
}

// The Surfer 7 grid's nodes, row after row from the south, after checking its sections.
std::vector<float> Surfer7Nodes(const fs::path& path) {
  const std::string bytes = ReadBytes(path);
  // The sum is 100: a 12-byte header section, an 8-byte tag and length, the 72-byte grid section
  // from byte 20 to 92, and another 8-byte tag and length before the nodes.
  const std::size_t data = 12 + 8 + 72 + 8;
  EXPECT_EQ(bytes.size(), data + 8u * kNx * kNy);
  if (bytes.size() != data + 8u * kNx * kNy) return {};
  EXPECT_EQ(bytes.substr(0, 4), "DSRB");
  EXPECT_EQ(bytes.substr(12, 4), "GRID");
  EXPECT_EQ(LittleEndian<std::int32_t>(bytes, 16), 72);
  // The row count comes before the column count here, the reverse of the Surfer 6 header.
  EXPECT_EQ(LittleEndian<std::int32_t>(bytes, 20), kNy);
  EXPECT_EQ(LittleEndian<std::int32_t>(bytes, 24), kNx);
  const double geometry[] = {-180, -90, 0.25, 0.25};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(LittleEndian<double>(bytes, 28 + 8 * i), geometry[i]);
  EXPECT_EQ(LittleEndian<double>(bytes, 76), 0.0);         // no rotation
  EXPECT_EQ(LittleEndian<double>(bytes, 84), 1.70141e38);  // the blank value
  EXPECT_EQ(bytes.substr(92, 4), "DATA");
  EXPECT_EQ(LittleEndian<std::int32_t>(bytes, 96), 8 * kNx * kNy);
  std::vector<float> nodes(static_cast<std::size_t>(kNx) * kNy);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const double v = LittleEndian<double>(bytes, data + 8 * i);
    nodes[i] = static_cast<float>(v);
    // Each double must survive the trip through float, otherwise comparing the narrowed nodes with
    // those of the Surfer 6 file would hide a difference.
    EXPECT_EQ(static_cast<double>(nodes[i]), v);
  }
  const auto [low, high] = std::minmax_element(nodes.begin(), nodes.end());
  EXPECT_EQ(LittleEndian<double>(bytes, 60), *low);
  EXPECT_EQ(LittleEndian<double>(bytes, 68), *high);
  return nodes;
}

TEST(Sample, ConsistentGlobalModelAndGrid) {
  const fs::path folder = TempFolder();
  ASSERT_TRUE(Generate(folder));
  CheckLayout(folder);
  CheckLand(folder);
  const std::string command = fmt::format(
      "cd '{}' && '{}' run --boundaries model_bnds.dat --densities model_rho.dat --upper water --type crust "
      "--output crust.dat --json >crust.json",
      folder.string(), kProgram.string());
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string json = ReadBytes(folder / "crust.json");
  // The match includes the space after the colon, so it depends on the layout of the printed JSON
  // as well as on the count.
  EXPECT_NE(json.find("\"cells_written\": 64800"), std::string::npos) << json;
  fs::remove_all(folder);
}

// The same files every time, and the same nodes and model whichever grid format is asked for.
TEST(Sample, ReproducibleInEveryGridFormat) {
  const fs::path folder = TempFolder();
  ASSERT_TRUE(Generate(folder / "a"));
  ASSERT_TRUE(Generate(folder / "again"));
  ASSERT_TRUE(Generate(folder / "esri", "--grid-format esri"));
  // The resolution is spelled out only here, so this run also shows that 15m gives the same files
  // as leaving the option out.
  ASSERT_TRUE(Generate(folder / "s7", "--grid-format surfer7 --resolution 15m"));
  for (const char* name : {"model_bnds.dat", "model_rho.dat", "etopo15.grd"}) {
    EXPECT_EQ(ReadBytes(folder / "again" / name), ReadBytes(folder / "a" / name)) << name;
  }
  for (const char* other : {"esri", "s7"}) {
    for (const char* name : {"model_bnds.dat", "model_rho.dat"}) {
      EXPECT_EQ(ReadBytes(folder / other / name), ReadBytes(folder / "a" / name)) << other << " " << name;
    }
  }
  const std::vector<float> nodes = SurferNodes(folder / "a" / "etopo15.grd");
  CheckEsri(folder / "esri", nodes);
  EXPECT_TRUE(Surfer7Nodes(folder / "s7" / "etopo15.grd") == nodes);
  fs::remove_all(folder);
}

// The whole sample through the command line, with the grid as upper boundary: the output files
// and the printed results are the same with 1, 2 and 3 threads.
TEST(Sample, GlobalRunsAreTheSameOnAnyNumberOfThreads) {
  const fs::path folder = TempFolder();
  ASSERT_TRUE(Generate(folder));
  for (const char* type : {"crust", "topo"}) {
    std::string first;
    std::string firstJson;
    // The run with 1 thread must stay first, because it sets the reference for the others.
    for (int threads : {1, 2, 3}) {
      SCOPED_TRACE(fmt::format("{} with {} threads", type, threads));
      const std::string command = fmt::format(
          "cd '{}' && '{}' run --boundaries model_bnds.dat --densities model_rho.dat --grid etopo15.grd "
          "--upper grid --type {} --threads {} --output out.dat --json >out.json",
          folder.string(), kProgram.string(), type, threads);
      ASSERT_EQ(std::system(command.c_str()), 0);
      const std::string output = ReadBytes(folder / "out.dat");
      const std::string json = ReadBytes(folder / "out.json");
      // Without a minimum number of lines, equally empty outputs would pass as identical.
      EXPECT_GT(std::count(output.begin(), output.end(), '\n'), 10000);
      if (threads == 1) {
        first = output;
        firstJson = json;
      }
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files.
      EXPECT_TRUE(output == first) << "the output files differ";
      EXPECT_EQ(json, firstJson);
    }
  }
  fs::remove_all(folder);
}

TEST(Sample, UnknownOptionsAreUsageErrors) {
  const fs::path folder = TempFolder();
  for (const char* extra : {"--resolution 2m", "--grid-format netcdf", "--grid-format", "--colour red"}) {
    const int status = std::system(
        fmt::format("'{}' '{}' {} >/dev/null 2>&1", kSample.string(), folder.string(), extra).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << extra;
  }
  // One check after the loop covers all four commands: none may have created the folder before
  // rejecting its options.
  EXPECT_FALSE(fs::exists(folder));
}

// Asked for help, the program prints its usage on stdout and writes nothing, wherever the
// request stands (alone, the folder would be "--help").
TEST(Sample, HelpPrintsTheUsageAndWritesNothing) {
  // This folder must exist because the command changes into it. Relative names such as "out" would
  // then be created inside it, where the final emptiness check finds them.
  const fs::path folder = crustdens::testfiles::FreshTestFolder("crustdens_sample_help_");
  for (const std::string arguments : {"--help", "-h", "out --help", "out --resolution 1m -h"}) {
    const std::string output = crustdens::testfiles::CommandOutput(
        fmt::format("cd '{}' && '{}' {}", folder.string(), kSample.string(), arguments));
    // rfind with position 0 matches only at the start, so text printed before the usage fails the
    // check.
    EXPECT_EQ(output.rfind("Usage: crustdens-sample FOLDER", 0), 0u) << arguments << ": " << output;
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace crustdens
