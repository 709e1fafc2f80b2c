// crustdens run refuses a result grid or a map it could not write before the run starts: a usage
// error (exit 2) naming the option and the path, nothing printed on standard output, the old text
// output untouched and no file written anywhere.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ProgramRuns.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(CRUSTDENS_BINARY_DIR) / "src" / "cli" / "crustdens";
const fs::path kRunData = fs::path(CRUSTDENS_TEST_DATA) / "run";

#ifdef CRUSTDENS_WITH_MAP
constexpr bool kWithMap = true;
#else
constexpr bool kWithMap = false;
#endif

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.insert(fs::relative(entry.path(), folder).string());
  return names;
}

// Prefix of a command line that runs it as the user nobody, for a root test run (root may write
// into any folder); empty when the test runs as another user already.
std::string AsAnotherUserThanRoot() {
  if (::geteuid() != 0) return {};
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return "unavailable";
  return fmt::format("setpriv --reuid={} --regid={} --clear-groups ", nobody->pw_uid, nobody->pw_gid);
}

TEST(ExtraOutputRefusals, UnwritableTargetsAreUsageErrorsBeforeTheRun) {
  struct Case {
    const char* option;
    const char* target;
    const char* said;  // after "OPTION: "
    bool readOnlyFolder = false;
    const char* more = "";  // further arguments of the run
  };
  std::vector<Case> cases = {
      {"--grid-output", "missing/grid.nc", "cannot write missing/grid.nc: No such file or directory"},
      {"--grid-output", "a_file/grid.tif", "cannot write a_file/grid.tif: Not a directory"},
      {"--grid-output", "a_folder.grd", "cannot write a_folder.grd: Is a directory"},
      {"--grid-output", "grid.asc", "grid.asc: the name must end in .nc (netCDF)"},
      {"--grid-output", "read_only/grid.nc", "cannot write read_only/grid.nc: Permission denied", true},
      // One row of 180-degree cells: a Surfer 7 grid would have no spacing.
      {"--grid-output", "grid.grd",
       "grid.grd: a Surfer 7 grid needs at least 2 rows of cells, and 180 x 180 degree cells make 1 row; "
       "write a GeoTIFF (.tif) instead",
       false, "--cell-size 180"},
  };
  if (kWithMap) {
    cases.insert(
        cases.end(),
        {
            {"--map", "missing/map.png", "cannot write missing/map.png: No such file or directory"},
            {"--map", "a_file/map.svg", "cannot write a_file/map.svg: Not a directory"},
            {"--map", "a_folder.png", "cannot write a_folder.png: Is a directory"},
            {"--map", "map.gif", "map.gif: the name must end in .png"},
            {"--map", "read_only/map.jpg", "cannot write read_only/map.jpg: Permission denied", true},
        });
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.option, c.target));
    std::string user;
    if (c.readOnlyFolder) {
      user = AsAnotherUserThanRoot();
      if (user == "unavailable") continue;
    }
    const fs::path folder = crustdens::testfiles::FreshTestFolder("crustdens_refusals_");
    for (const char* name : {"bnds.dat", "rho.dat"}) fs::copy_file(kRunData / name, folder / name);
    std::ofstream(folder / "a_file") << "a file, not a folder\n";
    fs::create_directories(folder / "a_folder.grd");
    fs::create_directories(folder / "a_folder.png");
    fs::create_directories(folder / "read_only");
    const std::string before = "an earlier result\n";
    std::ofstream(folder / "out.dat") << before;
    // The other user may read the inputs and write the output, but not into read_only.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      fs::permissions(entry.path(), fs::perms::all);
    fs::permissions(folder, fs::perms::all);
    fs::permissions(folder / "read_only", fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
    const std::set<std::string> listed = Listing(folder);

    const auto r = crustdens::testfiles::RunInFolder(
        folder, fmt::format("{}'{}' run --boundaries bnds.dat --densities rho.dat --upper water "
                            "--output out.dat {} {} {}",
                            user, kProgram.string(), c.option, c.target, c.more));
    if (r.err.find("setpriv") != std::string::npos) GTEST_SKIP() << "cannot switch user: " << r.err;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind(fmt::format("{}: {}", c.option, c.said), 0), 0u) << r.err;
    // The run never started: no result, no warning, the old output as it was, no new file.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("crustdens:"), std::string::npos) << r.err;
    EXPECT_EQ(crustdens::testfiles::ReadBytes(folder / "out.dat"), before);
    std::set<std::string> after = Listing(folder);
    after.erase("stdout.txt");
    after.erase("stderr.txt");
    EXPECT_EQ(after, listed);
    fs::remove_all(folder);
  }
}

}  // namespace
