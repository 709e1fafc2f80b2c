// Files of the GoogleTest programs: a fresh scratch folder per test and whole-file reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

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

}  // namespace crustdens::testfiles
