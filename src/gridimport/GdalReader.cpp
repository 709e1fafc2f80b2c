// The sixth reader: any raster that GDAL opens (netCDF and GMT grids, GeoTIFF, ...), read from
// band 1 into the same grid model as the other readers. GDAL's geotransform always describes
// pixel corners, whatever the raster's registration (a pixel-is-point GeoTIFF or a gridline GMT
// grid is reported half a pixel shifted), so the nodes are the pixel centres in every case.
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
#include "gridimport/GridImport.h"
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

// Reads band 1 into the grid's nodes (already allocated), with blanks, scale and offset applied
// and the statistics of the non-blank nodes.
bool ReadNodes(TGridImport& grid, GDALRasterBand& band, bool flipColumns, bool northUp) {
  const std::size_t nx = grid.nx;
  const std::size_t ny = grid.ny;
  const BlankTest blank(band);
  int hasScale = 0, hasOffset = 0;
  double scale = band.GetScale(&hasScale);
  double offset = band.GetOffset(&hasOffset);
  if (!hasScale) scale = 1.0;
  if (!hasOffset) offset = 0.0;
  // Strips of at least 64 rows (whole blocks where GDAL's blocks are taller), at most about
  // 8 MiB of doubles: each strip is converted row by row, then turned into the columns of
  // data[ix][iy] column by column, so that both passes walk memory in order.
  int blockX = 0, blockY = 0;
  band.GetBlockSize(&blockX, &blockY);
  const std::size_t rowsPerStrip =
      std::max<std::size_t>(1, std::min<std::size_t>(std::max(blockY, 64), (std::size_t{1} << 20) / nx));
  std::vector<double> strip(rowsPerStrip * nx);
  std::vector<float> nodes(rowsPerStrip * nx);

  NodeStatistics stats;
  grid.blankCount = 0;
  bool any = false;
  for (std::size_t row0 = 0; row0 < ny; row0 += rowsPerStrip) {
    const std::size_t rows = std::min<std::size_t>(rowsPerStrip, ny - row0);
    if (band.RasterIO(GF_Read, 0, static_cast<int>(row0), static_cast<int>(nx), static_cast<int>(rows),
                      strip.data(), static_cast<int>(nx), static_cast<int>(rows), GDT_Float64, 0, 0,
                      nullptr) != CE_None) {
      return false;
    }
    for (std::size_t k = 0; k < rows * nx; ++k) {
      const float node =
          blank.RawIsBlank(strip[k]) ? kBlankNode : static_cast<float>(strip[k] * scale + offset);
      if (!std::isfinite(node) || node >= kBlankNode) {
        nodes[k] = kBlankNode;
        ++grid.blankCount;
        continue;
      }
      nodes[k] = node;
      stats.Add(node);
      if (!any || node < grid.zmin) grid.zmin = node;
      if (!any || node > grid.zmax) grid.zmax = node;
      any = true;
    }
    for (std::size_t c = 0; c < nx; ++c) {
      float* column = grid.data[flipColumns ? nx - 1 - c : c];
      for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t fileRow = row0 + r;
        column[northUp ? ny - 1 - fileRow : fileRow] = nodes[r * nx + c];
      }
    }
  }
  grid.zrange = grid.zmax - grid.zmin;
  stats.Finish(grid.zmean, grid.zstddev);
  return true;
}

}  // namespace

int TGridImport::ReadGdalGrid(const std::string& path) {
  RegisterGdalDrivers();
  GdalErrorCapture errors;
  // Keep GDAL's default, pixel-corner geotransform for pixel-is-point GeoTIFFs whatever the
  // user's environment says, so that the node positions below hold.
  ThreadOption pointGeo("GTIFF_POINT_GEO_IGNORE", "NO");
  // The netCDF library crashes on some damaged classic headers instead of failing: it never sees
  // one that does not hold together.
  if (const std::optional<std::string> fault = ClassicNetcdfHeaderFault(path)) {
    Notify(fmt::format("Grid file {} is a damaged netCDF file: {}", path, *fault));
    return kReaderFailed;
  }
  GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dataset) return kReaderDeclined;
  auto fail = [&](const std::string& text) {
    Notify(text);
    return kReaderFailed;
  };
  const std::string driver = dataset->GetDriver() ? dataset->GetDriver()->GetDescription() : "";
  // The formats with readers of their own are read by them alone: a file they declined (an ESRI
  // header out of order, say) must not come back through GDAL, which places their nodes
  // differently.
  for (const char* own : {"AAIGrid", "GSAG", "GSBG", "GS7BG"}) {
    if (driver == own) return kReaderDeclined;
  }
  if (dataset->GetRasterCount() < 1) {
    const std::vector<std::string> names = SubdatasetNames(*dataset);
    if (names.empty()) return kReaderDeclined;
    return fail(
        fmt::format("Grid file {} holds {} grids; write the one to use to a file of its own, e.g. "
                    "gdal_translate {} grid.nc",
                    path, names.size(), names.front()));
  }
  formatCode = kFormatGdal;
  gdalDriver = driver;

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

  nx = static_cast<std::uint32_t>(dataset->GetRasterXSize());
  ny = static_cast<std::uint32_t>(dataset->GetRasterYSize());
  // The node of a pixel is its centre; rows and columns may run either way in the file.
  const bool flipColumns = gt[1] < 0.0;
  const bool northUp = gt[5] < 0.0;
  dx = std::fabs(gt[1]);
  dy = std::fabs(gt[5]);
  xmin = gt[0] + (flipColumns ? (nx - 0.5) : 0.5) * gt[1];
  ymin = gt[3] + (northUp ? (ny - 0.5) : 0.5) * gt[5];
  zmin = zmax = 0.0;
  if (!HeaderIsSound(path, GeometryFrom::Spacing)) return kReaderFailed;
  if (!DeriveFromSpacing()) return kReaderFailed;
  if (!ReadNodes(*this, *dataset->GetRasterBand(1), flipColumns, northUp)) {
    return fail(fmt::format("{} {}: {}", messages::kErrorReadingGrid, path, errors.Reason()));
  }
  return kReaderTook;
}

}  // namespace crustdens
