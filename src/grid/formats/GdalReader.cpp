// The sixth reader: any raster that GDAL opens (netCDF and GMT grids, GeoTIFF, ...), band 1 read
// a strip of rows at a time through RasterIO (so a VRT over tiles is read tile row by tile row). GDAL's
// geotransform always describes pixel corners, whatever the raster's registration (a pixel-is-point GeoTIFF
// or a gridline GMT grid is reported half a pixel shifted), so the nodes are the pixel centres in every case.
// The values of a classic netCDF grid are read straight from the file where they cannot differ from
// GDAL's (NetcdfClassicStrips.h); a netCDF grid stored longitude first through GDAL's
// multidimensional view of it, turned latitude first (NetcdfAxes.h).
#include <cpl_conv.h>
#include <cpl_error.h>
#include <fmt/format.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "base/MessageSink.h"
#include "base/Messages.h"
#include "base/VariablePath.h"
#include "grid/BlankValues.h"
#include "grid/FormatCode.h"
#include "grid/GridHeader.h"
#include "grid/GridStatistics.h"
#include "grid/HeaderChecks.h"
#include "grid/formats/FormatReaders.h"
#include "grid/formats/GdalBlocks.h"
#include "grid/formats/GdalChoice.h"
#include "grid/formats/GdalSupport.h"
#include "grid/formats/NetcdfAxes.h"
#include "grid/formats/NetcdfClassicHeader.h"
#include "grid/formats/NetcdfClassicStrips.h"
#include "grid/kernels/BlockStatistics.h"
#include "grid/kernels/SmallIntegerSums.h"
#include "grid/source/GridRowSource.h"
#include "grid/source/ReaderOutcome.h"
#include "grid/source/RowBlocks.h"

namespace crustdens {

namespace {

// The largest strip of whole GDAL blocks read at once, in the file's elements.
constexpr std::size_t kMaxWholeBlockStrip = std::size_t{16} << 20;

// The largest GDAL block read at all. GDAL decodes a block whole (a compressed GeoTIFF strip of a
// whole global grid is one block of a gigabyte), and holds it while any of its rows is read, on
// top of what the reading itself takes.
constexpr std::uint64_t kMaxBlockBytes = std::uint64_t{1} << 30;

// Why the blocks cannot be read, with the way to store the file in smaller ones: its blocks, or
// the rows of them across the grid that a strip needs (rowsOf), would take `bytes` decoded.
std::string BlocksRefusal(const std::string& path, const DecodedBlocks& blocks, std::uint64_t bytes,
                          bool rowsOf) {
  const std::string through = blocks.file == path ? "" : fmt::format(" reads {}, which", blocks.file);
  const char* noun = blocks.netcdf ? "chunks" : "blocks";
  const std::string write =
      blocks.netcdf
          ? fmt::format("write it in smaller chunks, e.g. nccopy -c {} {} rechunked.nc",
                        blocks.rechunk.empty() ? "lat/512,lon/512" : blocks.rechunk, blocks.file)
          : fmt::format("write it in tiles, e.g. gdal_translate -co TILED=YES {} tiled.tif", blocks.file);
  return fmt::format("Grid file {}{} is stored in {}{} of {} MiB, more than the {} MiB a block may take; {}",
                     path, through, rowsOf ? "rows of " : "", noun, bytes >> 20, kMaxBlockBytes >> 20, write);
}

// Rows read at once: as many as the other readers' blocks, and whole blocks where GDAL's blocks are
// taller and a row of them is small. A taller row of blocks (tiles 512 rows tall across a global 15
// arc-second grid, or a file claiming a million columns in blocks of 128 rows) is read in the usual
// strips, its blocks kept between them by GDAL's block cache: strips of whole blocks would hold the
// row of blocks twice over as nodes, however wide the file claims to be.
std::uint32_t StripRows(GDALRasterBand& band, GDALDataType stripType, const GridHeader& header) {
  int blockX = 0, blockY = 0;
  band.GetBlockSize(&blockX, &blockY);
  const auto element = static_cast<std::size_t>(GDALGetDataTypeSizeBytes(stripType));
  const std::uint32_t usual = RowsPerBlock(header.nx, element, header.ny);
  const std::uint32_t blockRows =
      std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(blockY, 1)), header.ny);
  const bool blocksSmall = static_cast<std::size_t>(blockRows) * header.nx * element <= kMaxWholeBlockStrip;
  return blocksSmall ? std::max(usual, blockRows) : usual;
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
  // Raw values outside range are blank too.
  void SetValidRange(std::pair<double, double> range) { validRange_ = range; }
  bool HasValidRange() const { return validRange_.has_value(); }

  bool RawIsBlank(double raw) const {
    if (std::isnan(raw)) return true;
    if (validRange_ && (raw < validRange_->first || raw > validRange_->second)) return true;
    if (!hasNoData_) return false;
    return isFloat32_ ? static_cast<float>(raw) == static_cast<float>(noData_) : raw == noData_;
  }
  bool HasNoData() const { return hasNoData_; }
  double NoData() const { return noData_; }

 private:
  bool isFloat32_;
  std::optional<std::pair<double, double>> validRange_;
  bool hasNoData_ = false;
  double noData_ = 0.0;
};

// The node of a raw value: blank, or the value scaled and offset, rounded to float.
struct NodeOf {
  BlankTest blank;
  double scale = 1.0, offset = 0.0;

  float operator()(double raw) const {
    const float node = blank.RawIsBlank(raw) ? kBlankNode : static_cast<float>(raw * scale + offset);
    return std::isfinite(node) && node < kBlankNode ? node : kBlankNode;
  }
};

// The element types that are read as the file holds them, so that GDAL converts nothing and a
// strip takes the least memory; any other band type is read as double.
bool ReadNatively(GDALDataType type) {
  switch (type) {
    case GDT_Byte:
    case GDT_UInt16:
    case GDT_Int16:
    case GDT_UInt32:
    case GDT_Int32:
    case GDT_Float32:
    case GDT_Float64:
      return true;
    default:
      return false;
  }
}

// Band 1 a strip of rows at a time, with blanks, scale and offset applied and the statistics of the
// non-blank nodes; each row from west to east.
class GdalRows final : public GridRowSource {
 public:
  GdalRows(GDALDatasetUniquePtr dataset, const std::string& path, const MessageSink& sink,
           const GridHeader& header, bool flipColumns, bool northUp,
           std::optional<NetcdfClassicStrips> direct, std::optional<std::pair<double, double>> validRange,
           const DecodedBlocks& blocks)
      : GridRowSource(path, sink),
        dataset_(std::move(dataset)),
        band_(*dataset_->GetRasterBand(1)),
        nodeOf_{BlankTest(band_)},
        flipColumns_(flipColumns),
        direct_(std::move(direct)) {
    header_ = header;
    header_.zmin = HUGE_VAL;
    header_.zmax = -HUGE_VAL;
    northFirst_ = northUp;
    int hasScale = 0, hasOffset = 0;
    nodeOf_.scale = band_.GetScale(&hasScale);
    nodeOf_.offset = band_.GetOffset(&hasOffset);
    if (!hasScale) nodeOf_.scale = 1.0;
    if (!hasOffset) nodeOf_.offset = 0.0;
    if (validRange) nodeOf_.blank.SetValidRange(*validRange);
    stripType_ = ReadNatively(band_.GetRasterDataType()) ? band_.GetRasterDataType() : GDT_Float64;
    const bool small = stripType_ == GDT_Byte || stripType_ == GDT_Int16 || stripType_ == GDT_UInt16;
    exactIntegers_ = small && nodeOf_.scale == 1.0 && nodeOf_.offset == 0.0 && !nodeOf_.blank.HasValidRange();
    rowsPerStrip_ = StripRows(band_, stripType_, header_);
    // Blocks taller than a strip are read by several strips: they stay decoded meanwhile.
    if (blocks.blockRows > rowsPerStrip_) cacheRaise_.emplace(blocks.rowOfBlocksBytes);
  }

 private:
  // The raw elements of a strip of rows, or why they could not be read.
  struct Strip {
    std::vector<unsigned char> bytes;
    std::uint32_t first = 0, rows = 0;
    std::string error;
  };

  bool ReadRows(std::uint32_t first, std::uint32_t& rows, const float*& nodes) override {
    rows = std::min(rows, rowsPerStrip_);
    Strip strip = direct_ ? ReadStrip(first, rows, std::move(strip_)) : AheadOrRead(first, rows);
    if (!strip.error.empty()) {
      Notify(fmt::format("{} {}: rows {} to {} of {}: {}", messages::kErrorReadingGrid, Path(),
                         strip.first + 1, strip.first + strip.rows, header_.ny, strip.error));
      return false;
    }
    rows = strip.rows;
    if (direct_) {
      strip_ = std::move(strip.bytes);
    } else {
      ReadAhead(first + rows);
      strip_.swap(strip.bytes);
      spare_ = std::move(strip.bytes);
    }
    const std::size_t nx = header_.nx;
    const std::size_t count = rows * nx;
    nodes_.swap(previous_);
    nodes_.resize(count);
    switch (stripType_) {
      case GDT_Byte:
        ConvertStrip<std::uint8_t>(count);
        break;
      case GDT_UInt16:
        ConvertStrip<std::uint16_t>(count);
        break;
      case GDT_Int16:
        ConvertStrip<std::int16_t>(count);
        break;
      case GDT_UInt32:
        ConvertStrip<std::uint32_t>(count);
        break;
      case GDT_Int32:
        ConvertStrip<std::int32_t>(count);
        break;
      case GDT_Float32:
        ConvertStrip<float>(count);
        break;
      default:
        ConvertStrip<double>(count);
        break;
    }
    if (flipColumns_) {
      for (std::size_t r = 0; r < rows; ++r)
        std::reverse(nodes_.begin() + r * nx, nodes_.begin() + (r + 1) * nx);
    }
    nodes = nodes_.data();
    return true;
  }

  // The strip read ahead where it is the one asked for, otherwise the strip read now.
  Strip AheadOrRead(std::uint32_t first, std::uint32_t rows) {
    Strip strip;
    if (ahead_.valid()) strip = ahead_.get();
    if (strip.bytes.empty() || strip.first != first || strip.rows > rows) {
      if (!strip.bytes.empty()) spare_ = std::move(strip.bytes);
      strip = ReadStrip(first, rows, std::move(spare_));
    }
    return strip;
  }

  // Reads rows first .. first + rows - 1 into buffer (on whichever thread calls it; one at a time).
  Strip ReadStrip(std::uint32_t first, std::uint32_t rows, std::vector<unsigned char> buffer) {
    GdalErrorCapture errors;
    const std::size_t nx = header_.nx;
    buffer.resize(rows * nx * static_cast<std::size_t>(GDALGetDataTypeSizeBytes(stripType_)));
    Strip strip{std::move(buffer), first, rows, {}};
    if (direct_) {
      strip.error = direct_->Read(first, rows, strip.bytes.data());
    } else if (band_.RasterIO(GF_Read, 0, static_cast<int>(first), static_cast<int>(nx),
                              static_cast<int>(rows), strip.bytes.data(), static_cast<int>(nx),
                              static_cast<int>(rows), stripType_, 0, 0, nullptr) != CE_None) {
      strip.error = errors.Reason();
    }
    return strip;
  }

  // GDAL reads the next strip (decoding and swapping its bytes) on a thread of its own while
  // this one is converted: the two halves of a grid's reading take about as long as each other.
  // A strip read straight from the file is one read and a byte swap, the system reads ahead for
  // it, and a run reads the next block on a thread of its own already: it keeps one strip alone.
  void ReadAhead(std::uint32_t first) {
    if (first >= header_.ny) return;
    const std::uint32_t rows = std::min(rowsPerStrip_, header_.ny - first);
    try {
      ahead_ = std::async(std::launch::async, [this, first, rows, buffer = std::move(spare_)]() mutable {
        return ReadStrip(first, rows, std::move(buffer));
      });
    } catch (const std::system_error&) {
      // No thread to be had: the next strip is read when it is asked for.
    }
  }

  // The strip's nodes, and their statistics added to the grid's.
  template <class T>
  void ConvertStrip(std::size_t count) {
    const T* raw = reinterpret_cast<const T*>(strip_.data());
    if constexpr (std::is_integral_v<T> && sizeof(T) <= 2) {
      if (exactIntegers_) {
        const double noData = nodeOf_.blank.NoData();
        const bool hasBlank = nodeOf_.blank.HasNoData() && noData >= std::numeric_limits<T>::min() &&
                              noData <= std::numeric_limits<T>::max() && noData == std::trunc(noData);
        // No blank: the empty range [1, 0].
        const std::int32_t blank = hasBlank ? static_cast<std::int32_t>(noData) : 1;
        const std::int32_t blankEnd = hasBlank ? blank : 0;
        for (std::size_t k = 0; k < count; ++k) nodes_[k] = static_cast<float>(raw[k]);
        if (exactSums_.Add(raw, count, blank, blankEnd) > 0) {
          for (std::size_t k = 0; k < count; ++k) {
            if (raw[k] == blank) nodes_[k] = kBlankNode;
          }
        }
        return;
      }
    }
    const NodeOf nodeOf = nodeOf_;
    for (std::size_t k = 0; k < count; ++k) nodes_[k] = nodeOf(static_cast<double>(raw[k]));
    BlockStatistics block;
    block.Add(
        nodes_.data(), count, [](float node) { return static_cast<double>(node); },
        [](float node) { return node == kBlankNode; });
    sums_.Merge(block);
  }

  bool KeepsPreviousBlock() const override { return true; }

  void FinishStatistics() override {
    if (exactIntegers_) {
      exactSums_.Finish(header_);
      // A grid of blank nodes alone has no extremes: both stay 0.
      if (exactSums_.Kept() == 0) header_.zmin = header_.zmax = header_.zrange = 0.0;
      return;
    }
    header_.blankCount = sums_.Blanks();
    NodeStatistics stats;
    sums_.MergeInto(stats, header_.zmin, header_.zmax);
    // A grid of blank nodes alone has no extremes: both stay 0.
    if (stats.n == 0.0) header_.zmin = header_.zmax = 0.0;
    header_.zrange = header_.zmax - header_.zmin;
    stats.Finish(header_.zmean, header_.zstddev);
  }

  // Set where blocks are taller than a strip; last to go, after the dataset.
  std::optional<BlockCacheRaise> cacheRaise_;
  GDALDatasetUniquePtr dataset_;
  GDALRasterBand& band_;
  NodeOf nodeOf_;
  bool flipColumns_;
  // The strips of a classic netCDF grid read straight from the file instead of through GDAL.
  std::optional<NetcdfClassicStrips> direct_;
  GDALDataType stripType_ = GDT_Float64;
  // 8- and 16-bit elements without scale or offset: nodes and statistics from the integers.
  bool exactIntegers_ = false;
  SmallIntegerSums exactSums_;
  std::uint32_t rowsPerStrip_ = 1;
  std::vector<unsigned char> strip_, spare_;
  // The nodes of this strip and of the one before, which stays valid until the next call.
  std::vector<float> nodes_, previous_;
  BlockStatistics sums_;
  // The strip being read ahead; last, so that it is waited for before the dataset closes.
  std::future<Strip> ahead_;
};

// Opens path as a raster: a classic netCDF file with the netCDF driver alone (which is the driver
// that opens it when every driver is registered), any other file with every driver.
GDALDatasetUniquePtr OpenRaster(const std::string& path, bool classicNetcdf) {
  if (classicNetcdf) {
    RegisterGdalNetcdfDriver();
    const char* const netcdf[] = {"netCDF", nullptr};
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, netcdf));
    if (dataset) return dataset;
  }
  RegisterGdalDrivers();
  return GDALDatasetUniquePtr(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
}

}  // namespace

ReaderOutcome OpenGdalRows(const std::string& path, const MessageSink& sink, bool netcdfDirect) {
  GdalErrorCapture errors;
  // Keep GDAL's default, pixel-corner geotransform for pixel-is-point GeoTIFFs whatever the
  // user's environment says, so that the node positions below hold.
  ThreadOption pointGeo("GTIFF_POINT_GEO_IGNORE", "NO");
  // The netCDF library crashes on some damaged classic headers instead of failing: it never sees
  // one that does not hold together.
  // A variable named in the path (FILE?NAME, NETCDF:"FILE":NAME) is read from FILE.
  const std::optional<VariablePath> variablePath = SplitVariablePath(path);
  const std::string file = variablePath ? variablePath->file : path;
  std::string gdalPath = variablePath ? GdalVariablePath(*variablePath) : path;
  const ClassicNetcdfHeader classic = ReadClassicNetcdfHeader(file);
  if (classic.fault) {
    Notify(sink, fmt::format("Grid file {} is a damaged netCDF file: {}", file, *classic.fault));
    return ReaderOutcome::Failed();
  }
  GDALDatasetUniquePtr dataset = OpenRaster(gdalPath, classic.classic);
  auto fail = [&](const std::string& text) {
    Notify(sink, text);
    return ReaderOutcome::Failed();
  };
  if (!dataset && variablePath) return fail(NoSuchVariableMessage(path, file, variablePath->variable));
  if (!dataset) return ReaderOutcome::Declined();
  const std::string driver = dataset->GetDriver() ? dataset->GetDriver()->GetDescription() : "";
  // The formats with readers of their own are read by them alone: a file they declined (an ESRI
  // header out of order, say) must not come back through GDAL, which places their nodes
  // differently.
  for (const char* own : {"AAIGrid", "GSAG", "GSBG", "GS7BG"}) {
    if (driver == own) return ReaderOutcome::Declined();
  }
  // Several grids: the one plainly named as elevations, or none.
  if (dataset->GetRasterCount() < 1) {
    const std::vector<GdalSubdataset> grids = Subdatasets(*dataset);
    if (grids.empty()) return ReaderOutcome::Declined();
    const std::optional<GdalSubdataset> elevation = ObviousElevation(grids);
    if (!elevation) return fail(SeveralGridsMessage(path, file, grids));
    gdalPath = elevation->name;
    dataset = OpenRaster(gdalPath, classic.classic);
    if (!dataset || dataset->GetRasterCount() < 1) return ReaderOutcome::Declined();
  }
  if (const std::string several = SeveralBandsMessage(*dataset, path, gdalPath); !several.empty())
    return fail(several);
  // A grid stored longitude first is read through a view that turns it latitude first.
  bool turned = false;
  std::optional<std::pair<double, double>> validRange;
  if (const char* variable = dataset->GetRasterBand(1)->GetMetadataItem("NETCDF_VARNAME");
      driver == "netCDF" && variable) {
    NetcdfAxes axes = ReadNetcdfAxes(file, variable);
    if (axes.swapped && !axes.latitudeFirst) {
      return fail(fmt::format(
          "Grid file {} holds the variable {} longitude first, with latitude along its rows; write it "
          "latitude first, e.g. gdalmdimtranslate -array name={},transpose=[1,0] {} grid.nc",
          path, variable, variable, path));
    }
    if (axes.swapped) {
      dataset = std::move(axes.latitudeFirst);
      turned = true;
      validRange = axes.validRange;
    }
  }
  const DecodedBlocks blocks = DecodedBlocksOf(*dataset->GetRasterBand(1), path);
  if (blocks.blockBytes > kMaxBlockBytes) return fail(BlocksRefusal(path, blocks, blocks.blockBytes, false));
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
  if (!RowsWithinThePoles(header, path, sink)) return ReaderOutcome::Failed();
  // A strip shorter than the blocks needs the whole row of blocks across the grid decoded at once.
  const GDALDataType stripType = ReadNatively(dataset->GetRasterBand(1)->GetRasterDataType())
                                     ? dataset->GetRasterBand(1)->GetRasterDataType()
                                     : GDT_Float64;
  if (blocks.blockRows > StripRows(*dataset->GetRasterBand(1), stripType, header) &&
      blocks.rowOfBlocksBytes > kMaxBlockBytes)
    return fail(BlocksRefusal(path, blocks, blocks.rowOfBlocksBytes, true));
  std::optional<NetcdfClassicStrips> direct;
  if (netcdfDirect && classic.classic && !turned)
    direct = NetcdfClassicStrips::For(file, classic.variables, *dataset);
  return ReaderOutcome::Took(std::make_unique<GdalRows>(std::move(dataset), path, sink, header, flipColumns,
                                                        northUp, std::move(direct), validRange, blocks));
}

}  // namespace crustdens
