// The grid is created by the target format's driver (north-up, one cell a pixel, the cell edges as
// the extent) and written a row at a time, so that no copy of the whole grid is held. GeoTIFF: 64-bit floats,
// EPSG:4326, NaN as no-data. Surfer 7: 64-bit floats with Surfer's blank value 1.70141e38 as no-data and no
// coordinate system (the format has none); GDAL writes the node positions as the cell centres.
// No side-car file is written: the temporary name a staged file has would leave it behind.
#include "output/ResultGridGdal.h"

#include <gdal.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "grid/formats/GdalSupport.h"
#include "grid/model/GridImport.h"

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

// Describes the created grid: north-up, the cell edges as its extent.
void Describe(GDALDatasetH grid, const ResultGridLayout& layout, double noData, const ResultGridText& text,
              bool tiff) {
  const double size = layout.cells.Size();
  double transform[6] = {layout.west, size, 0.0, 90.0, 0.0, -size};
  GDALSetGeoTransform(grid, transform);
  if (!tiff) return;  // a Surfer 7 grid has no place for the rest; its blank value is the format's
  GDALSetProjection(grid, GeographicWgs84Wkt().c_str());
  GDALSetMetadataItem(grid, "TIFFTAG_IMAGEDESCRIPTION", text.title.c_str(), nullptr);
  if (!text.history.empty()) GDALSetMetadataItem(grid, "history", text.history.c_str(), nullptr);
  GDALRasterBandH band = GDALGetRasterBand(grid, 1);
  GDALSetRasterNoDataValue(band, noData);
  GDALSetRasterUnitType(band, text.units.c_str());
  GDALSetDescription(band, "density");
}

// Rows written between flushes of GDAL's block cache: a few MB of the finest grids.
constexpr std::size_t kRowsPerFlush = 16;

// Writes the rows north first, each as it is filled; false on a write failure or a cancel.
bool WriteRows(GDALDatasetH grid, const ResultGridRows& rows, double noData) {
  const ResultGridLayout& layout = rows.layout;
  const int columns = static_cast<int>(layout.Columns());
  GDALRasterBandH band = GDALGetRasterBand(grid, 1);
  std::vector<double> row(layout.Columns());
  for (std::size_t k = 0; k < layout.Rows(); ++k) {
    if (rows.Cancelled()) return false;
    const std::size_t south = layout.Rows() - 1 - k;
    rows.fill(south, row);
    for (double& v : row) {
      if (std::isnan(v)) v = noData;
    }
    if (GDALRasterIO(band, GF_Write, 0, static_cast<int>(k), columns, 1, row.data(), columns, 1, GDT_Float64,
                     0, 0) != CE_None)
      return false;
    // GDAL keeps written blocks in its cache (5 % of the memory by default) until it is full.
    if ((k + 1) % kRowsPerFlush == 0 && GDALFlushRasterCache(band) != CE_None) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> WriteGdalResultGrid(const std::string& path, ResultGridFormat format,
                                               const ResultGridRows& rows, const ResultGridText& text) {
  RegisterGdalDrivers();
  GdalErrorCapture capture;
  ThreadOption noSideCar("GDAL_PAM_ENABLED", "NO");
  const bool tiff = format == ResultGridFormat::GeoTiff;
  const double noData = tiff ? std::numeric_limits<double>::quiet_NaN() : kSurferBlank;
  GDALDriverH driver = GDALGetDriverByName(tiff ? "GTiff" : "GS7BG");
  if (!driver) return capture.Reason();
  Dataset written(GDALCreate(driver, path.c_str(), static_cast<int>(rows.layout.Columns()),
                             static_cast<int>(rows.layout.Rows()), 1, GDT_Float64, nullptr));
  if (!written) return capture.Reason();
  Describe(written.get(), rows.layout, noData, text, tiff);
  const bool complete = WriteRows(written.get(), rows, noData);
  written.reset();  // the close writes what is still buffered
  if (rows.Cancelled()) return std::string("cancelled");
  if (!complete || capture.Failed()) return capture.Reason();
  return std::nullopt;
}

}  // namespace crustdens
