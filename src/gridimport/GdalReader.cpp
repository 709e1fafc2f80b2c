// The sixth reader: any raster that GDAL opens (netCDF and GMT grids, GeoTIFF, ...), band 1 read
// a strip of rows at a time through RasterIO (so a VRT over tiles is read tile row by tile row). GDAL's
// geotransform always describes pixel corners, whatever the raster's registration (a pixel-is-point GeoTIFF
// or a gridline GMT grid is reported half a pixel shifted), so the nodes are the pixel centres in every case.
#include <cpl_conv.h>
#include <cpl_error.h>
#include <fmt/format.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gridimport/GdalSupport.h"
#include "gridimport/GridRows.h"
#include "gridimport/Messages.h"
#include "gridimport/NetcdfClassicHeader.h"

namespace crustdens {

namespace {

// The names of the grids inside a container file (a netCDF file with several variables).
std::vector<std::string> SubdatasetNames(GDALDataset& dataset) {
  std::vector<std::string> names;
  CSLConstList items = dataset.GetMetadata("SUBDATASETS");
  for (int i = 0; items && items[i]; ++i) {
    const std::string item = items[i];
    const auto eq = item.find('=');
    if (eq != std::string::npos && std::string_view(item).substr(0, eq).ends_with("_NAME")) {
      names.push_back(item.substr(eq + 1));
    }
  }
  return names;
}

// A blank node: the band's no-data value (compared in the band's own precision), NaN, or a
// value that a 32-bit float cannot hold below the blank value.
class BlankTest {
 public:
  explicit BlankTest(GDALRasterBand& band) : isFloat32_(band.GetRasterDataType() == GDT_Float32) {
    int has = 0;
    const double value = band.GetNoDataValue(&has);
    hasNoData_ = has != 0 && !std::isnan(value);
    noData_ = value;
  }
  bool RawIsBlank(double raw) const {
    if (std::isnan(raw)) return true;
    if (!hasNoData_) return false;
    return isFloat32_ ? static_cast<float>(raw) == static_cast<float>(noData_) : raw == noData_;
  }

 private:
  bool isFloat32_;
  bool hasNoData_ = false;
  double noData_ = 0.0;
};

// Band 1 a strip of rows at a time, with blanks, scale and offset applied and the statistics of the
// non-blank nodes; each row from west to east.
class GdalRows final : public GridRowSource {
 public:
  GdalRows(GDALDatasetUniquePtr dataset, const std::string& path, const MessageSink& sink,
           const GridHeader& header, bool flipColumns, bool northUp)
      : GridRowSource(path, sink),
        dataset_(std::move(dataset)),
        band_(*dataset_->GetRasterBand(1)),
        blank_(band_),
        flipColumns_(flipColumns) {
    header_ = header;
    northFirst_ = northUp;
    int hasScale = 0, hasOffset = 0;
    scale_ = band_.GetScale(&hasScale);
    offset_ = band_.GetOffset(&hasOffset);
    if (!hasScale) scale_ = 1.0;
    if (!hasOffset) offset_ = 0.0;
    // Strips of at least 64 rows (whole blocks where GDAL's blocks are taller), at most about
    // 8 MiB of doubles.
    int blockX = 0, blockY = 0;
    band_.GetBlockSize(&blockX, &blockY);
    rowsPerStrip_ = static_cast<std::uint32_t>(std::max<std::size_t>(
        1, std::min<std::size_t>(std::max(blockY, 64), (std::size_t{1} << 20) / header_.nx)));
  }

 private:
  bool ReadRows(std::uint32_t first, std::uint32_t& rows, const float*& nodes) override {
    GdalErrorCapture errors;
    const std::size_t nx = header_.nx;
    rows = std::min(rows, rowsPerStrip_);
    strip_.resize(rows * nx);
    nodes_.resize(rows * nx);
    if (band_.RasterIO(GF_Read, 0, static_cast<int>(first), static_cast<int>(nx), static_cast<int>(rows),
                       strip_.data(), static_cast<int>(nx), static_cast<int>(rows), GDT_Float64, 0, 0,
                       nullptr) != CE_None) {
      Notify(fmt::format("{} {}: rows {} to {} of {}: {}", messages::kErrorReadingGrid, Path(), first + 1,
                         first + rows, header_.ny, errors.Reason()));
      return false;
    }
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < nx; ++c) {
        const double raw = strip_[r * nx + c];
        const float node = blank_.RawIsBlank(raw) ? kBlankNode : static_cast<float>(raw * scale_ + offset_);
        nodes_[r * nx + (flipColumns_ ? nx - 1 - c : c)] = counter_.Take(node);
      }
    }
    nodes = nodes_.data();
    return true;
  }

  void FinishStatistics() override { counter_.Finish(header_); }

  GDALDatasetUniquePtr dataset_;
  GDALRasterBand& band_;
  BlankTest blank_;
  bool flipColumns_;
  double scale_ = 1.0, offset_ = 0.0;
  std::uint32_t rowsPerStrip_ = 1;
  std::vector<double> strip_;
  std::vector<float> nodes_;
  NodeCounter counter_;
};

}  // namespace

ReaderOutcome OpenGdalRows(const std::string& path, const MessageSink& sink) {
  RegisterGdalDrivers();
  GdalErrorCapture errors;
  // Keep GDAL's default, pixel-corner geotransform for pixel-is-point GeoTIFFs whatever the
  // user's environment says, so that the node positions below hold.
  ThreadOption pointGeo("GTIFF_POINT_GEO_IGNORE", "NO");
  // The netCDF library crashes on some damaged classic headers instead of failing: it never sees
  // one that does not hold together.
  if (const std::optional<std::string> fault = ClassicNetcdfHeaderFault(path)) {
    Notify(sink, fmt::format("Grid file {} is a damaged netCDF file: {}", path, *fault));
    return ReaderOutcome::Failed();
  }
  GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dataset) return ReaderOutcome::Declined();
  auto fail = [&](const std::string& text) {
    Notify(sink, text);
    return ReaderOutcome::Failed();
  };
  const std::string driver = dataset->GetDriver() ? dataset->GetDriver()->GetDescription() : "";
  // The formats with readers of their own are read by them alone: a file they declined (an ESRI
  // header out of order, say) must not come back through GDAL, which places their nodes
  // differently.
  for (const char* own : {"AAIGrid", "GSAG", "GSBG", "GS7BG"}) {
    if (driver == own) return ReaderOutcome::Declined();
  }
  if (dataset->GetRasterCount() < 1) {
    const std::vector<std::string> names = SubdatasetNames(*dataset);
    if (names.empty()) return ReaderOutcome::Declined();
    return fail(
        fmt::format("Grid file {} holds {} grids; write the one to use to a file of its own, e.g. "
                    "gdal_translate {} grid.nc",
                    path, names.size(), names.front()));
  }
  GridHeader header;
  header.formatCode = kFormatGdal;
  header.gdalDriver = driver;

  double gt[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  if (dataset->GetGeoTransform(gt) != CE_None) {
    return fail(
        fmt::format("Grid {} ({}) has no georeferencing: its node positions are unknown", path, driver));
  }
  if (gt[2] != 0.0 || gt[4] != 0.0) {
    return fail(fmt::format(
        "Grid {} ({}) is rotated; only grids aligned with longitude and latitude are read", path, driver));
  }
  if (const OGRSpatialReference* srs = dataset->GetSpatialRef();
      srs && (srs->IsProjected() || srs->IsGeocentric())) {
    return fail(
        fmt::format("Grid {} ({}) is in projected coordinates ({}); the grid must be in longitude and "
                    "latitude degrees",
                    path, driver, srs->GetName() ? srs->GetName() : "unnamed"));
  }

  header.nx = static_cast<std::uint32_t>(dataset->GetRasterXSize());
  header.ny = static_cast<std::uint32_t>(dataset->GetRasterYSize());
  // The node of a pixel is its centre; rows and columns may run either way in the file.
  const bool flipColumns = gt[1] < 0.0;
  const bool northUp = gt[5] < 0.0;
  header.dx = std::fabs(gt[1]);
  header.dy = std::fabs(gt[5]);
  header.xmin = gt[0] + (flipColumns ? (header.nx - 0.5) : 0.5) * gt[1];
  header.ymin = gt[3] + (northUp ? (header.ny - 0.5) : 0.5) * gt[5];
  header.zmin = header.zmax = 0.0;
  if (!HeaderIsSound(header, path, GeometryFrom::Spacing, sink)) return ReaderOutcome::Failed();
  header.DeriveFromSpacing();
  return ReaderOutcome::Took(
      std::make_unique<GdalRows>(std::move(dataset), path, sink, header, flipColumns, northUp));
}

}  // namespace crustdens
