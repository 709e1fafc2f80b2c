// The grid is built in GDAL's memory driver (north-up, one degree a pixel, the cell edges as the
// extent) and copied into the target format by its driver. GeoTIFF: 64-bit floats, EPSG:4326,
// NaN as no-data. Surfer 7: 64-bit floats with Surfer's blank value 1.70141e38 as no-data and no
// coordinate system (the format has none); GDAL writes the node positions as the cell centres.
// No side-car file is written: the temporary name a staged file has would leave it behind.
#include "density/ResultGridGdal.h"

#include <gdal.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <limits>
#include <memory>

#include "gridimport/GdalSupport.h"
#include "gridimport/GridImport.h"

namespace crustdens {

namespace {

struct DatasetCloser {
  void operator()(void* dataset) const {
    if (dataset) GDALClose(static_cast<GDALDatasetH>(dataset));
  }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

std::string GeographicWgs84Wkt() {
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  std::string wkt;
  if (OSRImportFromEPSG(srs, 4326) == OGRERR_NONE) {
    char* text = nullptr;
    if (OSRExportToWkt(srs, &text) == OGRERR_NONE && text) wkt = text;
    CPLFree(text);
  }
  OSRDestroySpatialReference(srs);
  return wkt;
}

// The grid in memory, north row first, with the given no-data value in place of NaN.
Dataset MemoryGrid(const ResultGridLayout& layout, const std::vector<double>& values, double noData,
                   const ResultGridText& text, bool withCrs) {
  const int columns = static_cast<int>(layout.Columns());
  const int rows = static_cast<int>(layout.Rows());
  Dataset grid(GDALCreate(GDALGetDriverByName("MEM"), "", columns, rows, 1, GDT_Float64, nullptr));
  if (!grid) return grid;
  const double size = layout.cells.Size();
  double transform[6] = {layout.west, size, 0.0, 90.0, 0.0, -size};
  GDALSetGeoTransform(grid.get(), transform);
  if (withCrs) GDALSetProjection(grid.get(), GeographicWgs84Wkt().c_str());
  GDALSetMetadataItem(grid.get(), "TIFFTAG_IMAGEDESCRIPTION", text.title.c_str(), nullptr);
  if (!text.history.empty()) GDALSetMetadataItem(grid.get(), "history", text.history.c_str(), nullptr);
  std::vector<double> northUp(values.size());
  const std::size_t width = layout.Columns(), height = layout.Rows();
  for (std::size_t row = 0; row < height; ++row) {
    for (std::size_t column = 0; column < width; ++column) {
      const double v = values[row * width + column];
      northUp[(height - 1 - row) * width + column] = std::isnan(v) ? noData : v;
    }
  }
  GDALRasterBandH band = GDALGetRasterBand(grid.get(), 1);
  GDALSetRasterNoDataValue(band, noData);
  GDALSetRasterUnitType(band, text.units.c_str());
  GDALSetDescription(band, "density");
  if (GDALRasterIO(band, GF_Write, 0, 0, columns, rows, northUp.data(), columns, rows, GDT_Float64, 0, 0) !=
      CE_None) {
    grid.reset();
  }
  return grid;
}

}  // namespace

std::optional<std::string> WriteGdalResultGrid(const std::string& path, ResultGridFormat format,
                                               const ResultGridLayout& layout,
                                               const std::vector<double>& values,
                                               const ResultGridText& text) {
  RegisterGdalDrivers();
  GdalErrorCapture capture;
  ThreadOption noSideCar("GDAL_PAM_ENABLED", "NO");
  const bool tiff = format == ResultGridFormat::GeoTiff;
  const double noData = tiff ? std::numeric_limits<double>::quiet_NaN() : kSurferBlank;
  Dataset source = MemoryGrid(layout, values, noData, text, tiff);
  GDALDriverH driver = GDALGetDriverByName(tiff ? "GTiff" : "GS7BG");
  if (!source || !driver) return capture.Reason();
  Dataset written(GDALCreateCopy(driver, path.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
  const bool created = written != nullptr;
  written.reset();  // the close writes what is still buffered
  if (!created || capture.Failed()) return capture.Reason();
  return std::nullopt;
}

}  // namespace crustdens
