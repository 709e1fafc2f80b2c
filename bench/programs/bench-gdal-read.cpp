// GDAL's own reading of a raster, with nothing done to the values: band 1 in strips of whole
// rows of the band's type into one reused buffer, the block cache held as the product holds it,
// as the product's GDAL reader asks for them.
// The floor under any statistics of a grid read through GDAL; for the benchmark scripts.
//   bench-gdal-read FILE [ROWS_PER_STRIP]
#include <gdal_priv.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "grid/formats/GdalSupport.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench-gdal-read FILE [ROWS_PER_STRIP]\n");
    return 2;
  }
  crustdens::RegisterGdalDrivers();
  GDALDatasetUniquePtr dataset(GDALDataset::Open(argv[1], GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dataset || dataset->GetRasterCount() < 1) {
    std::fprintf(stderr, "bench-gdal-read: cannot open %s\n", argv[1]);
    return 1;
  }
  GDALRasterBand* band = dataset->GetRasterBand(1);
  const GDALDataType type = band->GetRasterDataType();
  const int nx = dataset->GetRasterXSize(), ny = dataset->GetRasterYSize();
  const int strip = argc > 2 ? std::max(1, std::stoi(argv[2])) : 24;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(nx) * strip * GDALGetDataTypeSizeBytes(type));
  for (int row = 0; row < ny; row += strip) {
    const int rows = std::min(strip, ny - row);
    if (band->RasterIO(GF_Read, 0, row, nx, rows, buffer.data(), nx, rows, type, 0, 0, nullptr) != CE_None) {
      std::fprintf(stderr, "bench-gdal-read: rows from %d could not be read\n", row);
      return 1;
    }
  }
  std::printf("read %d x %d nodes of %s\n", nx, ny, GDALGetDataTypeName(type));
  return 0;
}
