// The same relief in two file formats gives the same volumes: a 1 arc-minute relief crossing sea
// level written by GDAL as a Surfer 7 grid, and GDAL's ESRI ASCII copy of that file, whose cellsize
// holds 12 decimals, so that its far nodes lie a few 1e-11 degree from the Surfer 7 grid's.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MessageLog.h"
#include "geometry/CellGeometry.h"
#include "geometry/GridTopography.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

constexpr int kNodes = 181;  // 3 degrees of 1 arc-minute nodes each way, from (10, 44)
constexpr double kSpacing = 1.0 / 60;

std::string ScratchPath(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(CRUSTDENS_BINARY_DIR) / "test-grids";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

// The relief (50 m mean, 400 m amplitude) as a Surfer 7 grid written by GDAL's own driver, nodes
// on whole arc-minutes from (10, 44).
std::string WriteSurfer7() {
  GDALAllRegister();
  GDALDatasetUniquePtr memory(
      GetGDALDriverManager()->GetDriverByName("MEM")->Create("", kNodes, kNodes, 1, GDT_Float32, nullptr));
  double gt[6] = {10.0 - kSpacing / 2, kSpacing, 0.0, 44.0 + (kNodes - 0.5) * kSpacing, 0.0, -kSpacing};
  memory->SetGeoTransform(gt);
  std::vector<float> rows(static_cast<std::size_t>(kNodes) * kNodes);
  for (int row = 0; row < kNodes; ++row) {
    const int iy = kNodes - 1 - row;
    for (int ix = 0; ix < kNodes; ++ix)
      rows[static_cast<std::size_t>(row) * kNodes + ix] =
          static_cast<float>(50.0 + 400.0 * std::sin(ix * 0.21) * std::cos(iy * 0.17));
  }
  EXPECT_EQ(memory->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, kNodes, kNodes, rows.data(), kNodes, kNodes,
                                               GDT_Float32, 0, 0, nullptr),
            CE_None);
  const std::string path = ScratchPath("relief-1m.s7.grd");
  GDALDatasetUniquePtr copy(GetGDALDriverManager()->GetDriverByName("GS7BG")->CreateCopy(
      path.c_str(), memory.get(), FALSE, nullptr, nullptr, nullptr));
  EXPECT_NE(copy, nullptr);
  return path;
}

// GDAL's ESRI ASCII copy of the file at path, as gdal_translate -of AAIGrid writes it.
std::string WriteEsriCopy(const std::string& surfer7) {
  GDALDatasetUniquePtr source(GDALDataset::Open(surfer7.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  EXPECT_NE(source, nullptr);
  const std::string path = ScratchPath("relief-1m.asc");
  GDALDatasetUniquePtr copy(GetGDALDriverManager()->GetDriverByName("AAIGrid")->CreateCopy(
      path.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
  EXPECT_NE(copy, nullptr);
  return path;
}

// The cellsize line of an ESRI ASCII grid, as written.
std::string CellsizeLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("cellsize", 0) == 0) return line;
  return {};
}

TEST(GridFormatsVolumes, EsriCopyOfASurfer7GridKeepsItsVolumes) {
  const std::string surfer7 = WriteSurfer7(), esri = WriteEsriCopy(surfer7);
  // The copy's spacing is the arc-minute rounded to 12 decimals, not the Surfer 7 grid's double.
  const std::string cellsize = CellsizeLine(esri);
  ASSERT_NE(cellsize.find("0.016666666667"), std::string::npos) << cellsize;

  test::MessageLog log;
  GridImport a(log.Sink()), b(log.Sink());
  ASSERT_TRUE(a.LoadGrid(surfer7));
  ASSERT_TRUE(b.LoadGrid(esri));
  ASSERT_EQ(a.formatCode, kFormatSurfer7);
  ASSERT_EQ(b.formatCode, kFormatEsriAscii);
  ASSERT_TRUE(a.inMemory && b.inMemory);
  ASSERT_EQ(a.nx, b.nx);
  ASSERT_EQ(a.ny, b.ny);
  // The far nodes lie apart by geometry, not rounding: between 1e-11 and 1e-10 degree.
  const double farApart = std::fabs((a.xmin + (kNodes - 1) * a.dx) - (b.xmin + (kNodes - 1) * b.dx));
  EXPECT_GT(farApart, 1e-11);
  EXPECT_LT(farApart, 1e-10);
  for (std::uint32_t ix = 0; ix < a.nx; ix += 7)
    for (std::uint32_t iy = 0; iy < a.ny; iy += 11)
      ASSERT_EQ(a.Node(ix, iy), b.Node(ix, iy)) << ix << "," << iy;

  const GridTopography ta(kEarthRadius, a), tb(kEarthRadius, b);
  double worst = 0.0;
  for (double lon : {10.5, 11.5, 12.5}) {
    for (double lat : {44.5, 45.5, 46.5}) {
      for (double level : {0.0, 100.0}) {
        const double va = ta.TopographyVolume(lon, lat, level), vb = tb.TopographyVolume(lon, lat, level);
        ASSERT_GT(va, 0.0);
        worst = std::max(worst, std::fabs(vb / va - 1.0));
        EXPECT_NEAR(vb, va, 1e-9 * va) << lon << " " << lat << " level " << level;
      }
    }
  }
  std::printf("largest difference of the ESRI ASCII copy: %.2e\n", worst);
}

}  // namespace
}  // namespace crustdens
