// crustdens run --region: the line file of a run kept to a region is, byte for byte, that of the run on
// the model cut to the region's cells by hand; the cells left out are counted; bad regions are usage
// errors.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

// Drives the built program through the shell in a scratch folder and compares the files and text
// it leaves there. WriteModel turns indices into kCentres into a pair of boundary and density
// tables. The first test writes the whole model once, then for each region rewrites the hand-cut
// model and has Call run the program on both. All runs share the folder, so their output files
// carry different names, while each Call overwrites the captured stdout and stderr after the
// previous Result has read them. The second test needs only the whole model, because each of its
// runs must stop before writing output.
const fs::path kProgram = fs::path(CRUSTDENS_BINARY_DIR) / "src" / "cli" / "crustdens";
const fs::path kData = fs::path(CRUSTDENS_TEST_DATA) / "run";

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// The shell changes into `folder` first, so relative file names in `arguments` resolve there. The
// arguments stay unquoted so that the shell splits them into separate words.
Result Call(const fs::path& folder, const std::string& arguments) {
  const std::string command = fmt::format("cd '{}' && '{}' {} >stdout.txt 2>stderr.txt", folder.string(),
                                          kProgram.string(), arguments);
  // std::system returns a wait status, not the exit code, so it has to be unpacked. A child that
  // did not exit normally gives -1, which no exit code can equal.
  const int raw = std::system(command.c_str());
  Result result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = testfiles::ReadBytes(folder / "stdout.txt");
  result.err = testfiles::ReadBytes(folder / "stderr.txt");
  return result;
}

// Centres around the dateline, the equator and under hill_esri.asc (nodes 8..14 E, 43..48 N).
const std::vector<std::pair<double, double>> kCentres = {
    {-179.5, 0.5},  {-170.5, 0.5}, {-169.5, 0.5}, {0.5, 0.5},   {10.5, 0.5}, {179.5, 0.5},
    {170.5, -10.5}, {8.5, 43.5},   {10.5, 45.5},  {13.5, 47.5}, {14.5, 45.5}};

// The model of the cells `kept` (indices into kCentres), every cell the same column.
void WriteModel(const fs::path& folder, const std::string& name, const std::vector<std::size_t>& kept) {
  // Both streams close on return, so a program started afterwards sees complete files. An empty
  // `kept` still creates both files, with no lines in them.
  std::ofstream bnds(folder / (name + "_bnds.dat")), rho(folder / (name + "_rho.dat"));
  for (std::size_t i : kept) {
    const auto [lon, lat] = kCentres[i];
    bnds << fmt::format("{} {} 1200 1200 1200 1100 1100 1000 -10000 -20000 -35000 -60000\n", lon, lat);
    rho << fmt::format("{} {} 1.02 0.92 1.9 2.25 2.5 2.7 2.82 2.97 3.31\n", lon, lat);
  }
}

std::vector<std::size_t> AllCells() {
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < kCentres.size(); ++i) all.push_back(i);
  return all;
}

TEST(RunRegion, KeepsTheCellsACutModelHolds) {
  const fs::path folder = testfiles::FreshTestFolder("crustdens_region_");
  fs::copy_file(kData / "hill_esri.asc", folder / "hill_esri.asc");
  WriteModel(folder, "all", AllCells());
  const std::string water = "--upper water";
  const std::string grid = "--grid hill_esri.asc";
  // `kept` lists indices in ascending order, so the cut model has its rows in the same order as
  // the whole one, which a comparison byte by byte needs. For -175/5/-5/5, longitudes -170.5,
  // -169.5 and 0.5 at latitude 0.5 lie inside, giving 1, 2, 3.
  struct Case {
    const char* region;
    std::string upper;
    std::vector<std::size_t> kept;  // by hand, from the centres above
  } cases[] = {
      {"-175/5/-5/5", water, {1, 2, 3}},
      {"170/-170/-11/1", water, {0, 1, 5, 6}},     // across the dateline
      {"170/190/-11/1", water, {0, 1, 5, 6}},      // the same in 0..360 form
      {"0.5/10.5/0.5/45.5", water, {3, 4, 7, 8}},  // edges included
      {"-180/180/-90/90", water, AllCells()},
      {"0/360/-90/90", water, AllCells()},
      {"20/30/40/50", water, {}},  // none left
      {"grid", grid, {7, 8, 9}},   // the grid's nodes span 8..14 E, 43..48 N
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    WriteModel(folder, "cut", c.kept);
    const std::string common = fmt::format("--type crust {} --json --quiet", c.upper);
    const Result region = Call(folder, fmt::format("run --boundaries all_bnds.dat --densities all_rho.dat {} "
                                                   "--region {} --output region.dat",
                                                   common, c.region));
    // Stop here on failure: region.dat from the preceding case could still be in the folder and
    // would be compared instead.
    ASSERT_EQ(region.status, 0) << region.err;
    const Result cut = Call(
        folder,
        fmt::format("run --boundaries cut_bnds.dat --densities cut_rho.dat {} --output cut.dat", common));
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(testfiles::ReadBytes(folder / "region.dat"), testfiles::ReadBytes(folder / "cut.dat"));
    // Parsing throws if stdout holds anything besides the JSON document, which also fails the
    // test.
    const nlohmann::json kept = nlohmann::json::parse(region.out), alone = nlohmann::json::parse(cut.out);
    EXPECT_EQ(kept["cells_written"], c.kept.size());
    // With 11 centres, a region that keeps 3 must report 8 outside.
    EXPECT_EQ(kept["cells_outside_region"], kCentres.size() - c.kept.size());
    EXPECT_EQ(alone["cells_outside_region"], 0);
    EXPECT_EQ(kept["total_volume_m3"], alone["total_volume_m3"]);
    EXPECT_EQ(kept["weighted_density"], alone["weighted_density"]);
    // Both sides are booleans: the message must appear when at least one cell is left out and be
    // absent when all 11 are kept, even under --quiet.
    EXPECT_EQ(region.err.find("outside the region") != std::string::npos, c.kept.size() < kCentres.size());
  }
}

TEST(RunRegion, BadRegionsAreUsageErrors) {
  const fs::path folder = testfiles::FreshTestFolder("crustdens_region_");
  WriteModel(folder, "all", AllCells());
  struct Case {
    const char* arguments;
    const char* said;
  } cases[] = {
      {"--upper water --region 0/10/5/-5", "south limit"}, {"--upper water --region 0/10/-91/0", "latitudes"},
      {"--upper water --region 0/10/0/95", "latitudes"},   {"--upper water --region 0/ten/0/5", "W/E/S/N"},
      {"--upper water --region 0/10/0", "W/E/S/N"},        {"--upper water --region 0/10/0/5/6", "W/E/S/N"},
      {"--upper water --region 0/400/0/5", "360"},         {"--upper water --region grid", "elevation grid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r =
        Call(folder,
             fmt::format("run --boundaries all_bnds.dat --densities all_rho.dat {} --output out.dat --quiet",
                         c.arguments));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--region"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // The folder is shared by all cases, so a file left by one of them would also fail those after
    // it.
    EXPECT_FALSE(fs::exists(folder / "out.dat"));
  }
}

}  // namespace
}  // namespace crustdens
