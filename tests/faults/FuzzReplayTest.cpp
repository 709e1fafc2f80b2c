// Replays the committed fuzz seeds and every kept fuzz finding (fuzz/regressions/<harness>/*)
// through the same target functions and checks that the libFuzzer harnesses use, so that a
// fixed finding stays fixed in the ordinary test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzTargets.h"

namespace crustdens::fuzz {
namespace {

namespace fs = std::filesystem;

// A folder that does not exist gives an empty list, so a harness with no kept findings still
// replays its seeds. Sorting fixes the order of the inputs, which directory iteration leaves
// unspecified.
std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Only the file's own name is tested for the leading dot; files inside a dot folder are still
    // taken.
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, SeedsAndKeptFindingsPassTheHarnessChecks) {
  const Target* target = FindTarget(GetParam());
  ASSERT_NE(target, nullptr);
  const fs::path fuzzDir = CRUSTDENS_FUZZ_DIR;
  // Every harness but input_lines shares the grid seeds.
  const fs::path seeds = fuzzDir / "seeds" / (GetParam() == "input_lines" ? "input_lines" : "grids");
  std::vector<fs::path> inputs = FilesIn(seeds);
  const std::vector<fs::path> kept = FilesIn(fuzzDir / "regressions" / GetParam());
  inputs.insert(inputs.end(), kept.begin(), kept.end());
  // With no inputs the loop below would run nothing and the test would pass.
  ASSERT_FALSE(inputs.empty()) << "no seeds under " << seeds;
  for (const fs::path& input : inputs) {
    const std::vector<std::uint8_t> bytes = ReadBytes(input);
    // The target returns its problem as text, empty when all checks hold. EXPECT lets the
    // remaining inputs run after one fails.
    EXPECT_EQ(target->run(bytes.data(), bytes.size()), "") << input;
  }
}

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const Target& t : Targets()) names.emplace_back(t.name);
  return names;
}

// The target's name becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzReplay, ::testing::ValuesIn(TargetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace crustdens::fuzz
