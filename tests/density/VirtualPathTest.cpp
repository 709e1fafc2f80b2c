// Outputs and GDAL virtual paths: a grid read through /vsigzip/, /vsizip/, /vsitar/ or /vsisubfile/
// (chained or not), or a netCDF variable named as FILE?NAME or NETCDF:"FILE":NAME, is the file of
// the system that the path reads, and no output of the run may replace it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "TestFiles.h"
#include "base/VirtualPath.h"
#include "density/RunEngine.h"
#include "output/OutputClash.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(CRUSTDENS_TEST_DATA) / "run";

struct VirtualCase {
  std::string virtualPath;
  std::string fileBehind;
};

// The files the cases name exist, so that an archive's end is found where GDAL would find it.
std::vector<VirtualCase> Cases(const std::string& f) {
  return {
      {f + "/relief.grd", f + "/relief.grd"},
      {"/vsigzip/" + f + "/relief.grd.gz", f + "/relief.grd.gz"},
      {"/vsizip/" + f + "/grids.zip/relief.grd", f + "/grids.zip"},
      {"/vsizip/" + f + "/grids.zip/sub/folder/relief.grd", f + "/grids.zip"},
      {"/vsizip/{" + f + "/grids.zip}/relief.grd", f + "/grids.zip"},
      {"/vsitar/" + f + "/grids.tar.gz/relief.grd", f + "/grids.tar.gz"},
      {"/vsisubfile/1024_4096," + f + "/relief.grd", f + "/relief.grd"},
      {"/vsisubfile/1024," + f + "/relief.grd", f + "/relief.grd"},
      // Chained, with two slashes and with one.
      {"/vsigzip//vsitar/" + f + "/grids.tar/relief.grd.gz", f + "/grids.tar"},
      {"/vsigzip/vsizip/" + f + "/grids.zip/relief.grd.gz", f + "/grids.zip"},
      {"/vsisubfile/0_100,/vsigzip/" + f + "/relief.grd.gz", f + "/relief.grd.gz"},
      // A variable of a netCDF file, in GMT's and GDAL's spellings, is read from the file.
      {f + "/relief.grd?z", f + "/relief.grd"},
      {"NETCDF:\"" + f + "/relief.grd\":z", f + "/relief.grd"},
      {"NETCDF:" + f + "/relief.grd:elevation", f + "/relief.grd"},
      {"NETCDF:\"/vsigzip/" + f + "/relief.grd.gz\":z", f + "/relief.grd.gz"},
      // Handlers that read no file of the system are left as they are.
      {"/vsimem/relief.grd", "/vsimem/relief.grd"},
      {"/vsicurl/https://example.org/relief.grd", "/vsicurl/https://example.org/relief.grd"},
  };
}

fs::path FolderWithArchives() {
  const fs::path folder = testfiles::FreshTestFolder("crustdens_virtual_");
  fs::create_directories(folder / "sub");
  for (const char* name : {"relief.grd", "relief.grd.gz", "grids.zip", "grids.tar", "grids.tar.gz"}) {
    std::ofstream(folder / name) << name;
  }
  return folder;
}

TEST(VirtualPath, FindsTheFileThePathReads) {
  const fs::path folder = FolderWithArchives();
  for (const VirtualCase& c : Cases(folder.string())) {
    EXPECT_EQ(FileBehindVirtualPath(c.virtualPath), c.fileBehind) << c.virtualPath;
  }
  fs::remove_all(folder);
}

// An archive not there yet is taken whole: the path cannot name another file of the folder.
TEST(VirtualPath, AnArchiveNotThereIsTheWholeRest) {
  EXPECT_EQ(FileBehindVirtualPath("/vsizip//nowhere/a.zip/b.grd"), "/nowhere/a.zip/b.grd");
  // A prefix with nothing after it names no file of the system: left as it is.
  EXPECT_EQ(FileBehindVirtualPath("/vsigzip/"), "/vsigzip/");
}

// The result grid and the map are refused over the file a virtual grid path reads, in any
// spelling of that file.
TEST(VirtualPath, ExtraOutputsNeverReplaceTheFileBehindTheGrid) {
  const fs::path folder = FolderWithArchives();
  const std::string f = folder.string();
  RunRequest request;
  request.boundariesPath = f + "/bnds.dat";
  request.densitiesPath = f + "/rho.dat";
  request.outputPath = f + "/out.dat";
  for (const VirtualCase& c : Cases(f)) {
    if (c.fileBehind.starts_with("/vsi")) continue;
    request.gridPath = c.virtualPath;
    for (const std::string& output :
         {c.fileBehind, f + "/sub/../" + fs::path(c.fileBehind).filename().string()}) {
      const auto problem = ExtraOutputTargetProblem(output, true, request);
      ASSERT_TRUE(problem.has_value()) << c.virtualPath << " " << output;
      EXPECT_EQ(problem->kind, ExtraOutputProblem::Kind::RunFile);
      EXPECT_EQ(problem->detail, c.virtualPath);
    }
  }
  fs::remove_all(folder);
}

// The text output over the file behind the grid's virtual path ends the run before anything is
// opened; the file is left as it was.
TEST(VirtualPath, TheRunRefusesAnOutputOverTheFileBehindTheGrid) {
  const fs::path folder = FolderWithArchives();
  const std::string f = folder.string();
  for (const VirtualCase& c : Cases(f)) {
    if (c.fileBehind.starts_with("/vsi") || c.fileBehind == c.virtualPath) continue;
    SCOPED_TRACE(c.virtualPath);
    const std::string before = testfiles::ReadBytes(c.fileBehind);
    RunRequest request;
    request.boundariesPath = (kData / "bnds.dat").string();
    request.densitiesPath = (kData / "rho.dat").string();
    request.gridPath = c.virtualPath;
    request.outputPath = c.fileBehind;
    request.options.upperBoundary = UpperBoundary::ElevationGrid;
    std::vector<std::string> said;
    RunCallbacks callbacks;
    callbacks.messages = [&said](std::string_view text) { said.emplace_back(text); };
    const RunReport report = RunDensity(request, callbacks);
    EXPECT_EQ(report.outcome, RunOutcome::EndedEarly);
    EXPECT_EQ(said, std::vector<std::string>{std::string(messages::kOutputIsInput) + ": " + c.fileBehind});
    EXPECT_EQ(testfiles::ReadBytes(c.fileBehind), before);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace crustdens
