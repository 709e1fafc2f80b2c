// The output path that follows the boundaries path.
#include <gtest/gtest.h>

#include <utility>

#include "output/OutputPath.h"

namespace crustdens {
namespace {

// Two tables pin down how a path is split at its last dot. Slash, backslash and a drive colon all
// end the folder part whatever the platform, so the dot in run.2 belongs to a folder and is left
// alone. DeriveOutputPath drops the extension and appends a suffix chosen by the density type,
// while LowercaseExtension returns the extension itself.
TEST(DeriveOutputPath, Cases) {
  struct Case {
    const char* boundaries;
    DensityType type;
    // Only the last extension goes: model.v1.txt becomes model.v1_topo_out.dat. A name that is all
    // extension, as in C:.hidden, leaves just the drive before the suffix.
    const char* expected;
  } cases[] = {
      {"C:\\data\\model_bnds.dat", DensityType::Topo, "C:\\data\\model_bnds_topo_out.dat"},
      {"C:\\data\\run.2\\bnds", DensityType::Topo, "C:\\data\\run.2\\bnds_topo_out.dat"},
      {"D:\\m\\bnds.dat", DensityType::Topo, "D:\\m\\bnds_topo_out.dat"},
      {"D:\\m\\bnds.dat", DensityType::Crust, "D:\\m\\bnds_crust_out.dat"},
      {"", DensityType::Topo, "_topo_out.dat"},
      {"", DensityType::Crust, "_crust_out.dat"},
      {"/home/u/run.2/bnds", DensityType::Crust, "/home/u/run.2/bnds_crust_out.dat"},
      {"/home/u/model.v1.txt", DensityType::Topo, "/home/u/model.v1_topo_out.dat"},
      {"C:file.dat", DensityType::Topo, "C:file_topo_out.dat"},
      {"C:.hidden", DensityType::Topo, "C:_topo_out.dat"},
      {"data.d/", DensityType::Topo, "data.d/_topo_out.dat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeriveOutputPath(c.boundaries, c.type), c.expected) << c.boundaries;
  }
}

// The one reading of a name's format: result grids and maps go by it.
TEST(LowercaseExtension, Cases) {
  // A missing dot and a trailing dot both give an empty extension.
  const std::pair<const char*, const char*> cases[] = {
      {"out.nc", "nc"},
      {"OUT.TIFF", "tiff"},
      {"a.b/c", ""},
      {"run.2\\grid", ""},
      {"/tmp/x.tar.GZ", "gz"},
      {"C:.png", "png"},
      {"file.", ""},
      {"", ""},
      {"nc", ""},
      {"dir.nc/", ""},
      {"C:grid.Grd", "grd"},
  };
  for (const auto& [path, extension] : cases) EXPECT_EQ(LowercaseExtension(path), extension) << path;
}

}  // namespace
}  // namespace crustdens
