// The GDAL grid reader against GDAL alone: loading a 6-arc-minute global relief grid through
// LoadGrid (blank test, scale and offset, row order, statistics) versus opening it and reading
// band 1 into a float buffer with one RasterIO call, the least any reader must do.
#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

constexpr int kNx = 3600, kNy = 1800;  // 0.1 degree, global

// A temporary folder for the benchmark grids, removed when the program ends.
struct BenchFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("crustdens_bench_" + std::to_string(::getpid()));
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Writes the benchmark grid once per driver into the temporary folder.
std::string BenchGrid(const char* driverName, const char* extension) {
  GDALAllRegister();
  static BenchFolder folder;
  const auto& dir = folder.path;
  std::filesystem::create_directories(dir);
  const std::string path = (dir / (std::string("relief.") + extension)).string();
  if (std::filesystem::exists(path)) return path;
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDatasetUniquePtr source(mem->Create("", kNx, kNy, 1, GDT_Float32, nullptr));
  double gt[6] = {-180.0, 0.1, 0.0, 90.0, 0.0, -0.1};
  source->SetGeoTransform(gt);
  std::vector<float> row(kNx);
  for (int r = 0; r < kNy; ++r) {
    for (int c = 0; c < kNx; ++c)
      row[c] = static_cast<float>(5000.0 * std::sin(c * 0.01) * std::cos(r * 0.013));
    if (source->GetRasterBand(1)->RasterIO(GF_Write, 0, r, kNx, 1, row.data(), kNx, 1, GDT_Float32, 0, 0,
                                           nullptr) != CE_None) {
      return {};
    }
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
  GDALDatasetUniquePtr copy(driver->CreateCopy(path.c_str(), source.get(), false, nullptr, nullptr, nullptr));
  return copy ? path : std::string{};
}

void LoadThroughReader(benchmark::State& state, const char* driver, const char* extension) {
  const std::string path = BenchGrid(driver, extension);
  for (auto _ : state) {
    GridImport grid;
    if (!grid.LoadGrid(path)) state.SkipWithError("LoadGrid failed");
    benchmark::DoNotOptimize(grid.zmean);
  }
  state.SetItemsProcessed(state.iterations() * kNx * kNy);
}

void RasterIoOnly(benchmark::State& state, const char* driver, const char* extension) {
  const std::string path = BenchGrid(driver, extension);
  std::vector<float> nodes(static_cast<std::size_t>(kNx) * kNy);
  for (auto _ : state) {
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds || ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, kNx, kNy, nodes.data(), kNx, kNy, GDT_Float32, 0,
                                              0, nullptr) != CE_None) {
      state.SkipWithError("GDAL read failed");
    }
    benchmark::DoNotOptimize(nodes.data());
  }
  state.SetItemsProcessed(state.iterations() * kNx * kNy);
}

BENCHMARK_CAPTURE(LoadThroughReader, netcdf, "netCDF", "nc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RasterIoOnly, netcdf, "netCDF", "nc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadThroughReader, geotiff, "GTiff", "tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RasterIoOnly, geotiff, "GTiff", "tif")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace crustdens
