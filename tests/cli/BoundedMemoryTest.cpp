// Memory of a run and of grid-info on a grid larger than the memory they may take: the program runs
// as a child process, and its peak resident memory (getrusage of the child) stays under a budget
// that the grid's nodes alone would exceed.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

// Runs the program with the arguments; its exit status and peak resident memory in MiB.
std::pair<int, double> RunChild(const std::vector<std::string>& arguments) {
  const std::string program = std::string(CRUSTDENS_BINARY_DIR) + "/src/cli/crustdens";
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

}  // namespace
