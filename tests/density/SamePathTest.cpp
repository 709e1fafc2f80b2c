// Whether two paths name one file, also for files that do not exist yet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/SameFile.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

TEST(SamePath, Cases) {
  const fs::path folder =
      fs::path(::testing::TempDir()) / ("crustdens_samepath_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "a.dat") << "a";
  std::ofstream(folder / "b.dat") << "b";
  fs::create_symlink(folder / "a.dat", folder / "link.dat");
  fs::create_hard_link(folder / "a.dat", folder / "hard.dat");
  // Links to files not created yet: relative to the link's folder, absolute, and a chain.
  fs::create_symlink("sub/later.nc", folder / "dangling.nc");
  fs::create_symlink(folder / "sub" / "later.nc", folder / "absolute.nc");
  fs::create_symlink("dangling.nc", folder / "chain.nc");
  fs::create_symlink("loop.nc", folder / "loop.nc");
  const std::string f = folder.string();
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {f + "/a.dat", f + "/a.dat", true},
      {f + "/a.dat", f + "/./sub/../a.dat", true},
      {f + "/a.dat", f + "/link.dat", true},
      {f + "/a.dat", f + "/hard.dat", true},
      {f + "/a.dat", f + "/b.dat", false},
      {f + "/new.dat", f + "/sub/../new.dat", true},  // neither exists yet
      {f + "/new.dat", f + "/new2.dat", false},
      {f + "/dangling.nc", f + "/sub/later.nc", true},
      {f + "/absolute.nc", f + "/sub/../sub/later.nc", true},
      {f + "/chain.nc", f + "/sub/later.nc", true},
      {f + "/dangling.nc", f + "/later.nc", false},
      {f + "/loop.nc", f + "/sub/later.nc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " " << c.b;
  // A relative spelling against an absolute one.
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  EXPECT_TRUE(SamePath("./new.dat", f + "/new.dat"));
  EXPECT_TRUE(SamePath("new.dat", "sub/../new.dat"));
  fs::current_path(previous);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace crustdens
