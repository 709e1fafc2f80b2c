// Files of the GoogleTest programs: a fresh scratch folder per test, whole-file reads and the
// standard output of a command.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace crustdens::testfiles {

// True when the tests run under CI, which always has the real data beside the project.
inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// Whether the real data at path is there, for a test that checks it when it can and runs on
// without it; under CI its absence fails the running test.
inline bool RealDataPresent(const std::filesystem::path& path) {
  if (std::filesystem::exists(path)) return true;
  if (UnderCi()) ADD_FAILURE() << "real data missing under CI: " << path.string();
  return false;
}

}  // namespace crustdens::testfiles

// Skips the test when the real data a test needs is absent (a user's fresh clone), and fails it
// instead under CI, so that no run there passes without the data.
#define CRUSTDENS_REQUIRE_REAL_DATA(path)                                                      \
  do {                                                                                         \
    if (!std::filesystem::exists(path)) {                                                      \
      if (crustdens::testfiles::UnderCi()) FAIL() << "real data missing under CI: " << (path); \
      GTEST_SKIP() << "real data absent: " << (path);                                          \
    }                                                                                          \
  } while (false)

namespace crustdens::testfiles {

// An empty folder named after the running test and this process, so that tests running side by
// side never share one. With create false only the name is free: a program under test makes it.
inline std::filesystem::path FreshTestFolder(std::string_view prefix, bool create = true) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) /
      (std::string(prefix) + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
       std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  if (create) std::filesystem::create_directories(folder);
  return folder;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Standard output of a shell command (its errors discarded); the test fails when the command does.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

// The name GDAL opens a result grid's density by: a netCDF result grid holds the layer volumes
// too, so GDAL shows its variables as subdatasets.
inline std::string DensityGridName(const std::filesystem::path& grid) {
  return grid.extension() == ".nc" ? "NETCDF:\"" + grid.string() + "\":density" : grid.string();
}

}  // namespace crustdens::testfiles
