// crustdens run's outputs as a user meets them: an existing output kept by a run that ends before
// its cells, devices, FIFOs and sockets never replaced, links followed, a read-only file of
// another user refused, two runs on one path, --output /dev/stdout, the result grid in each
// format read back with GDAL, the map in each format, and --json with a name that is not UTF-8.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ProgramRuns.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(CRUSTDENS_BINARY_DIR) / "src" / "cli" / "crustdens";
const fs::path kRunData = fs::path(CRUSTDENS_TEST_DATA) / "run";

using crustdens::testfiles::CommandOutput;
using crustdens::testfiles::ReadBytes;
using crustdens::testfiles::TextOutputCells;

fs::path TempFolder() { return crustdens::testfiles::FreshTestFolder("crustdens_outputs_"); }

using Result = crustdens::testfiles::ProgramResult;

// Runs a shell command line in folder, with "crustdens" standing for the program.
Result Shell(const fs::path& folder, const std::string& line) {
  return crustdens::testfiles::RunInFolder(folder,
                                           fmt::format("CRUSTDENS='{}'; {}", kProgram.string(), line));
}

fs::path WithInputs() {
  const fs::path folder = TempFolder();
  for (const char* name : {"bnds.dat", "rho.dat", "not_a_grid.txt"})
    fs::copy_file(kRunData / name, folder / name);
  return folder;
}

// Built without the window the program has no map (--map is then a usage error, tested in
// RunCommandTest): the map's cases run only where it has one.
#ifdef CRUSTDENS_WITH_MAP
constexpr bool kWithMap = true;
#else
constexpr bool kWithMap = false;
#endif
bool Skipped(const std::string& option) { return option == "--map" && !kWithMap; }

const std::string kRun =
    "\"$CRUSTDENS\" run --boundaries bnds.dat --densities rho.dat --upper water --quiet ";

mode_t TypeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// An existing output stays byte for byte when the run ends before its first cell line, and a new
// path is not created; a run that wrote a cell line replaces it (header and whole lines), keeping
// its mode.
TEST(OutputTargets, AnExistingOutputIsReplacedOnlyByARunThatReachedItsCells) {
  struct Case {
    const char* name;
    std::string arguments;
    int status;
    bool replaced;
  } cases[] = {
      {"boundaries missing", "--boundaries absent.dat --densities rho.dat --upper water", 1, false},
      {"grid not a grid", "--boundaries bnds.dat --densities rho.dat --grid not_a_grid.txt", 1, false},
      {"usage error", "--boundaries bnds.dat --densities rho.dat --type mantle", 2, false},
      {"files swapped", "--boundaries rho.dat --densities bnds.dat --upper water", 1, false},
      {"files swapped, with a grid", "--boundaries rho.dat --densities bnds.dat --grid hill_esri.asc", 1,
       false},
      {"a first pair naming two places", "--boundaries bnds.dat --densities lon_off.dat --upper water", 1,
       false},
      {"a third pair naming two places", "--boundaries bnds.dat --densities mismatch.dat --upper water", 1,
       true},
      {"completed", "--boundaries bnds.dat --densities rho.dat --upper water", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = WithInputs();
    fs::copy_file(kRunData / "rho_mismatch3.dat", folder / "mismatch.dat");
    fs::copy_file(kRunData / "rho_lon_off.dat", folder / "lon_off.dat");
    fs::copy_file(kRunData / "hill_esri.asc", folder / "hill_esri.asc");
    const std::string before = "an earlier result\n";
    std::ofstream(folder / "out.dat") << before;
    ASSERT_EQ(::chmod((folder / "out.dat").c_str(), 0604), 0);
    const Result r = Shell(folder, "\"$CRUSTDENS\" run --quiet --output out.dat " + c.arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string after = ReadBytes(folder / "out.dat");
    if (c.replaced) {
      EXPECT_EQ(after.rfind("       Lon[deg]", 0), 0u);
      EXPECT_EQ(after.back(), '\n');
    } else {
      EXPECT_EQ(after, before);
    }
    struct stat st {};
    ASSERT_EQ(::stat((folder / "out.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // A new path is made only by a run that replaces an old file.
    EXPECT_EQ(Shell(folder, "\"$CRUSTDENS\" run --quiet --output new.dat " + c.arguments).status, c.status);
    EXPECT_EQ(fs::exists(folder / "new.dat"), c.replaced);
    // Nothing is left beside it.
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".cd-")) << entry.path();
    }
  }
}

// The new output's data is synced to the disk before its name replaces the old one, and the
// folder after the rename, so that a power cut leaves the old output or the whole new one (seen in
// the system calls the run makes, as strace reports them with the paths of the descriptors).
TEST(OutputTargets, AReplacedOutputIsOnTheDiskBeforeItsNameMoves) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << "strace is missing";
    GTEST_SKIP() << "strace is not installed";
  }
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "this machine does not let strace trace a program";
  }
  const fs::path folder = WithInputs();
  std::ofstream(folder / "out.dat") << "an earlier result\n";
  // LeakSanitizer cannot run under ptrace: a sanitized build leaves its leak check out here.
  const Result r = Shell(folder,
                         "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -y -qq -e "
                         "trace=fsync,rename,renameat,renameat2 -o calls.txt " +
                             kRun + "--output out.dat --grid-output grid.tif");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> calls;
  std::istringstream lines(ReadBytes(folder / "calls.txt"));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  const std::string folderName = fs::canonical(folder).string();
  for (const char* name : {"out.dat", "grid.tif"}) {
    SCOPED_TRACE(name);
    const std::string target = std::string("\"") + name + "\")";
    const auto rename = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
      return call.find("rename") != std::string::npos && call.find(target) != std::string::npos;
    });
    ASSERT_NE(rename, calls.end()) << ReadBytes(folder / "calls.txt");
    // The temporary file the rename moves, by its name in the folder.
    const auto open = rename->find("/.cd-");
    ASSERT_NE(open, std::string::npos) << *rename;
    const std::string temporary = folderName + rename->substr(open, rename->find('"', open) - open);
    const auto synced = std::find_if(calls.begin(), rename, [&](const std::string& call) {
      return call.find("fsync(") != std::string::npos && call.find(temporary + ">") != std::string::npos &&
             call.find("= 0") != std::string::npos;
    });
    EXPECT_NE(synced, rename) << "no fsync of " << temporary << " before its rename";
    const auto folderSynced = std::find_if(rename, calls.end(), [&](const std::string& call) {
      return call.find("fsync(") != std::string::npos &&
             call.find("<" + folderName + ">") != std::string::npos;
    });
    EXPECT_NE(folderSynced, calls.end()) << "no fsync of the folder after the rename";
  }
}

// A device, a FIFO or a socket is never replaced: --output writes into it; --grid-output and
// --map, whose libraries replace whole files, refuse it as a usage error.
TEST(OutputTargets, DevicesFifosAndSocketsAreNeverReplaced) {
  struct Node {
    const char* name;
    mode_t type;
  } nodes[] = {{"device", S_IFCHR}, {"fifo", S_IFIFO}, {"socket", S_IFSOCK}};
  struct Option {
    const char* option;
    const char* extension;
  } options[] = {{"--output", ""}, {"--grid-output", ".nc"}, {"--map", ".png"}};
  for (const Node& node : nodes) {
    for (const Option& option : options) {
      if (Skipped(option.option)) continue;
      SCOPED_TRACE(std::string(node.name) + " " + option.option);
      const fs::path folder = WithInputs();
      const fs::path path = folder / (std::string("node") + option.extension);
      if (node.type == S_IFCHR && ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        std::cout << "skipped: mknod needs root\n";
        continue;
      }
      if (node.type == S_IFIFO) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      }
      if (node.type == S_IFSOCK) {
        ASSERT_EQ(Shell(folder, fmt::format("python3 -c \"import socket; socket.socket(socket.AF_UNIX)"
                                            ".bind('{}')\"",
                                            path.filename().string()))
                      .status,
                  0);
      }
      const std::string extra =
          std::string(option.option) == "--output" ? "" : " --output out.dat " + std::string(option.option);
      const std::string target = path.filename().string();
      // A FIFO gets a reader, as a user's pipe would have.
      const std::string reader = node.type == S_IFIFO ? "cat " + target + " > read.txt & " : "";
      const std::string line = std::string(option.option) == "--output"
                                   ? reader + kRun + "--output " + target + "; status=$?; wait; exit $status"
                                   : kRun + extra + " " + target;
      const Result r = Shell(folder, line);
      EXPECT_EQ(TypeOf(path), node.type);
      if (std::string(option.option) != "--output") {
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder / "out.dat"));
      } else if (node.type == S_IFSOCK) {
        EXPECT_EQ(r.status, 1);  // a socket cannot be opened for writing
        EXPECT_NE(r.err.find("Cannot open output data file"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        if (node.type == S_IFIFO) {
          EXPECT_EQ(ReadBytes(folder / "read.txt").rfind("       Lon[deg]", 0), 0u);
        }
      }
    }
  }
}

TEST(OutputTargets, OutputToStandardOutput) {
  const fs::path folder = WithInputs();
  const Result r = Shell(folder, kRun + "--type crust --output /dev/stdout");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("       Lon[deg]", 0), 0u);
  EXPECT_NE(r.out.find("    10.50000000     45.50000000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Volume weighted density"), std::string::npos);
}

// Each output through a link: the link stays and its target holds the result.
TEST(OutputTargets, LinksAreFollowed) {
  const fs::path folder = WithInputs();
  fs::create_directories(folder / "real");
  std::vector<std::string> names = {"out.dat", "grid.nc"};
  if (kWithMap) names.push_back("map.png");
  for (const std::string& name : names) {
    std::ofstream(folder / "real" / name) << "old";
    fs::create_symlink(fs::path("real") / name, folder / name);
  }
  const Result r =
      Shell(folder, kRun + "--output out.dat --grid-output grid.nc" + (kWithMap ? " --map map.png" : ""));
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& name : names) {
    EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
    EXPECT_GT(fs::file_size(folder / "real" / name), 3u) << name;
  }
  EXPECT_EQ(ReadBytes(folder / "real" / "out.dat").rfind("       Lon[deg]", 0), 0u);
}

// Run as another user where the test may switch user: root's read-only files are refused before
// the run, and stay as they were.
TEST(OutputTargets, AReadOnlyFileOfAnotherUserIsRefused) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root to switch to the user nobody";
  if (::access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "program not found";
  const fs::path folder = WithInputs();
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  struct Case {
    const char* option;
    const char* name;
    int status;
  } cases[] = {{"--output", "out.dat", 1}, {"--grid-output", "grid.nc", 2}, {"--map", "map.png", 2}};
  for (const Case& c : cases) {
    if (Skipped(c.option)) continue;
    SCOPED_TRACE(c.option);
    std::ofstream(folder / c.name) << "root's\n";
    ASSERT_EQ(::chmod((folder / c.name).c_str(), 0644), 0);
    const std::string output = std::string(c.option) == "--output" ? "" : " --output mine.dat";
    const Result r =
        Shell(folder, fmt::format("setpriv --reuid={} --regid={} --clear-groups {}{} {} {}", nobody->pw_uid,
                                  nobody->pw_gid, kRun, output, c.option, c.name));
    if (r.err.find("setpriv") != std::string::npos) GTEST_SKIP() << "cannot switch user: " << r.err;
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(std::string(c.option) == "--output" ? "Cannot open output data file"
                                                             : "Permission denied"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadBytes(folder / c.name), "root's\n");
    EXPECT_FALSE(fs::exists(folder / "mine.dat"));
  }
}

// An old file rewritten in place (its folder takes no new file of the user's) when the disk fills
// up, here a file size limit of 100000 bytes: the file keeps the header and the whole lines that
// reached it, and the message says how many cells that is.
TEST(OutputTargets, AFullDiskLeavesAFileRewrittenInPlaceWithWholeLines) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root to switch to the user nobody";
  const fs::path folder = WithInputs();
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  // 5000 cells of 58-byte lines (290000 bytes) in place of an old file of 200000 bytes.
  ASSERT_EQ(
      Shell(folder, "for f in bnds rho; do yes \"$(head -n 1 $f.dat)\" | head -n 5000 > many_$f.dat; done")
          .status,
      0);
  std::ofstream(folder / "out.dat") << std::string(200000, 'x');
  ASSERT_EQ(::chown((folder / "out.dat").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const Result r =
      Shell(folder,
            fmt::format("trap '' XFSZ; setpriv --reuid={} --regid={} --clear-groups prlimit --fsize=100000 "
                        "\"$CRUSTDENS\" run --boundaries many_bnds.dat --densities many_rho.dat --type crust "
                        "--upper water --quiet --output out.dat",
                        nobody->pw_uid, nobody->pw_gid));
  if (r.err.find("setpriv") != std::string::npos) GTEST_SKIP() << "cannot switch user: " << r.err;
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string after = ReadBytes(folder / "out.dat");
  constexpr std::size_t kLine = 58;
  ASSERT_GE(after.size(), kLine);
  EXPECT_LE(after.size(), 100000u);
  EXPECT_EQ(after.size() % kLine, 0u) << after.size();
  EXPECT_EQ(after.rfind("       Lon[deg]", 0), 0u);
  EXPECT_EQ(after.back(), '\n');
  EXPECT_NE(
      r.err.find(fmt::format("the first {} cells, the last at longitude 0.50000000, latitude 89.50000000",
                             after.size() / kLine - 1)),
      std::string::npos)
      << r.err;
}

// Two runs on one path at the same time: each writes its own temporary file and the last to
// finish wins, so the path always holds one whole result.
TEST(OutputTargets, TwoConcurrentRunsEachLeaveAWholeResult) {
  const fs::path folder = WithInputs();
  {
    // Enough lines that the two runs overlap.
    std::ofstream bnds(folder / "many_bnds.dat"), rho(folder / "many_rho.dat");
    const std::string b = ReadBytes(kRunData / "bnds.dat"), d = ReadBytes(kRunData / "rho.dat");
    for (int i = 0; i < 20000; ++i) bnds << b, rho << d;
  }
  const std::string base =
      "\"$CRUSTDENS\" run --boundaries many_bnds.dat --densities many_rho.dat --upper water --quiet "
      "--threads 1 ";
  ASSERT_EQ(
      Shell(folder, base + "--type topo --output topo.dat && " + base + "--type crust --output crust.dat")
          .status,
      0);
  const std::string topo = ReadBytes(folder / "topo.dat"), crust = ReadBytes(folder / "crust.dat");
  ASSERT_NE(topo, crust);
  for (int round = 0; round < 4; ++round) {
    const Result r =
        Shell(folder, base + "--type topo --output same.dat & first=$!; " + base +
                          "--type crust --output same.dat & second=$!; wait $first && wait $second");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string same = ReadBytes(folder / "same.dat");
    EXPECT_TRUE(same == topo || same == crust) << "round " << round << ": " << same.size() << " bytes";
  }
}

// Each grid format opens in GDAL as the 1-degree global grid, and the values at the written cells
// are the densities of the text output.
TEST(OutputTargets, ResultGridFormatFromTheName) {
  struct Case {
    const char* name;
    const char* driver;
    bool hasCrs;
  } cases[] = {{"grid.nc", "netCDF", true},
               {"grid.tif", "GTiff", true},
               {"grid.TIFF", "GTiff", true},
               {"grid.grd", "GS7BG", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = WithInputs();
    const Result r = Shell(folder, kRun + "--type crust --output out.dat --grid-output " + c.name);
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path grid = folder / c.name;
    const std::string gdalName = crustdens::testfiles::DensityGridName(grid);
    const auto info = nlohmann::json::parse(CommandOutput("gdalinfo -json '" + gdalName + "'"));
    EXPECT_EQ(info["driverShortName"], c.driver);
    EXPECT_EQ(info["size"], nlohmann::json::array({360, 180}));
    EXPECT_EQ(info["geoTransform"], nlohmann::json::array({-180.0, 1.0, 0.0, 90.0, 0.0, -1.0}));
    if (c.hasCrs) {
      EXPECT_NE(info["coordinateSystem"]["wkt"].get<std::string>().find("ID[\"EPSG\",4326]"),
                std::string::npos);
    }
    const auto cells = TextOutputCells(folder / "out.dat");
    ASSERT_GE(cells.size(), 3u);
    for (const auto& [centre, density] : cells) {
      const std::string value = CommandOutput(
          fmt::format("gdallocationinfo -valonly -geoloc '{}' {} {}", gdalName, centre.first, centre.second));
      EXPECT_NEAR(std::stod(value), density, 0.0005 + 1e-12) << centre.first << " " << centre.second;
    }
    // A cell without a line holds no value.
    const std::string empty =
        CommandOutput(fmt::format("gdallocationinfo -valonly -geoloc '{}' 100.5 -20.5", gdalName));
    const double noData = info["bands"][0]["noDataValue"].is_string()
                              ? std::nan("")
                              : info["bands"][0]["noDataValue"].get<double>();
    if (std::isnan(noData)) {
      EXPECT_EQ(empty.substr(0, 3), "nan") << empty;
    } else {
      EXPECT_NEAR(std::stod(empty) / noData, 1.0, 1e-6);  // as printed
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 7)
        << "no side-car file";
  }
}

#ifdef CRUSTDENS_WITH_MAP
TEST(OutputTargets, MapFormatFromTheName) {
  struct Case {
    const char* name;
    std::string start;  // the file's first bytes, or text it holds
  } cases[] = {
      {"map.png", "\x89PNG"}, {"map.jpg", "\xFF\xD8\xFF"}, {"map.JPEG", "\xFF\xD8\xFF"}, {"map.svg", "<svg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = WithInputs();
    const Result r = Shell(folder, kRun + "--output out.dat --map " + c.name);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = ReadBytes(folder / c.name);
    if (c.start == "<svg") {
      EXPECT_NE(bytes.find("<svg"), std::string::npos);
      EXPECT_NE(bytes.find("Topo density, weighted mean"), std::string::npos);
    } else {
      EXPECT_EQ(bytes.substr(0, c.start.size()), c.start);
    }
  }
}
#endif

TEST(OutputTargets, NamesOfNoKnownFormatAreUsageErrors) {
  const fs::path folder = WithInputs();
  for (const auto& [option, name, listed] :
       {std::tuple{"--grid-output", "grid.asc", ".tif or .tiff"}, std::tuple{"--grid-output", "grid", ".grd"},
        std::tuple{"--map", "map.gif", ".svg"}, std::tuple{"--map", "map.png.txt", ".jpeg"}}) {
    if (Skipped(option)) continue;
    SCOPED_TRACE(name);
    const Result r = Shell(folder, kRun + "--output out.dat " + option + " " + name);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(listed), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder / "out.dat"));
    EXPECT_FALSE(fs::exists(folder / name));
  }
}

// A file name that is not UTF-8 (here Latin-1) is written with its odd bytes escaped.
TEST(OutputTargets, JsonWithANameThatIsNotUtf8) {
  const fs::path folder = WithInputs();
  const Result r = Shell(folder, kRun + "--json --output \"$(printf 'caf\\351 \\303\\251.dat')\"");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["output"], "caf\\xe9 \xc3\xa9.dat");
  EXPECT_TRUE(fs::exists(folder / "caf\xe9 \xc3\xa9.dat"));
}

}  // namespace

namespace {

// A cell at longitude 1e20 once made --map loop forever: such centres are skipped as lines the run
// cannot take, said with the first of them, and the run ends at once.
TEST(OutputTargets, CentresOffTheGlobeAreLeftOutOfMapAndGrid) {
  const fs::path folder = WithInputs();
  {
    std::ofstream bnds(folder / "bnds.dat", std::ios::app), rho(folder / "rho.dat", std::ios::app);
    for (const char* lonLat : {"1e20 0.5", "10.5 95.5"}) {
      bnds << lonLat << " 0 -3000 -3000 -3100 -3300 -3500 -6000 -9000 -12000 -20000\n";
      rho << lonLat << " 1.02 0.92 2.0 2.2 2.4 2.7 2.8 2.9 3.3\n";
    }
  }
  const Result r =
      Shell(folder, "timeout 60 " + kRun + "--type crust --output out.dat --grid-output grid.nc" +
                        (kWithMap ? " --map map.png" : ""));
  ASSERT_EQ(r.status, 0) << r.err;
  // Neither centre is a cell of the globe: both pairs are skipped, the first named with its line
  // and why, and the map and the grid hold the cells read.
  EXPECT_NE(r.err.find("Line 5 of bnds.dat is not read: its cell's centre, at longitude 1e+20, lies beyond "
                       "+-360 degrees"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(". 2 line pairs were not read as cells"), std::string::npos) << r.err;
  EXPECT_EQ(TextOutputCells(folder / "out.dat").size(), 4u);
  EXPECT_EQ(fs::exists(folder / "map.png"), kWithMap);
  EXPECT_TRUE(fs::exists(folder / "grid.nc"));
}

}  // namespace
