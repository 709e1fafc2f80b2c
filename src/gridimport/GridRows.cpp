// The row-source side of the grid readers: geometry completion, the header checks, block-by-block
// reading with the statistics finished after the last row, and the fixed order of the readers.
#include "gridimport/GridRows.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "gridimport/Messages.h"

namespace crustdens {

namespace {

// Counts beyond this are not a grid but a damaged or hostile header.
constexpr std::uint32_t kMaxNodesPerAxis = std::numeric_limits<std::int32_t>::max();
// 2^40 nodes (4 TiB of floats) is far beyond any grid there is.
constexpr double kMaxNodes = 1099511627776.0;

}  // namespace

void NodeStatistics::Finish(double& zmean, double& zstddev) const {
  if (n > 1.0) {
    // Rounding can take n*q - s*s a little below zero when all values are equal; a NaN node
    // still shows as NaN.
    const double variance = (n * q - s * s) / ((n - 1.0) * n);
    zstddev = std::sqrt(variance < 0.0 ? 0.0 : variance);
    zmean = s / n;
  }
}

void NodeCounter::Finish(GridHeader& header) const {
  header.blankCount += blanks_;
  if (any_) {
    header.zmin = zmin_;
    header.zmax = zmax_;
  }
  header.zrange = header.zmax - header.zmin;
  stats_.Finish(header.zmean, header.zstddev);
}

void GridHeader::DeriveFromLimits() {
  xrange = xmax - xmin;
  dx = xrange / static_cast<double>(nx - 1u);
  yrange = ymax - ymin;
  dy = yrange / static_cast<double>(ny - 1u);
  zrange = zmax - zmin;
}

void GridHeader::DeriveFromSpacing() {
  xrange = static_cast<double>(nx - 1u) * dx;
  xmax = xmin + xrange;
  yrange = static_cast<double>(ny - 1u) * dy;
  ymax = ymin + yrange;
  zrange = zmax - zmin;
}

std::string HeaderRejection(std::string_view path, std::string_view reason) {
  return fmt::format("Grid header of {} is not valid: {}", path, reason);
}

bool HeaderIsSound(const GridHeader& h, std::string_view path, GeometryFrom source, const MessageSink& sink) {
  auto reject = [&](std::string_view reason) {
    Notify(sink, HeaderRejection(path, reason));
    return false;
  };
  if (h.nx < 2 || h.ny < 2) return reject("fewer than 2 nodes along an axis");
  if (h.nx > kMaxNodesPerAxis || h.ny > kMaxNodesPerAxis ||
      static_cast<double>(h.nx) * static_cast<double>(h.ny) > kMaxNodes) {
    return reject("node counts out of range");
  }
  double spacingX = h.dx;
  double spacingY = h.dy;
  if (source == GeometryFrom::Limits) {
    if (!std::isfinite(h.xmin) || !std::isfinite(h.xmax) || !std::isfinite(h.ymin) ||
        !std::isfinite(h.ymax)) {
      return reject("limits are not finite numbers");
    }
    spacingX = (h.xmax - h.xmin) / static_cast<double>(h.nx - 1u);
    spacingY = (h.ymax - h.ymin) / static_cast<double>(h.ny - 1u);
  } else if (!std::isfinite(h.xmin) || !std::isfinite(h.ymin)) {
    return reject("origin is not a finite number");
  }
  if (!std::isfinite(spacingX) || !std::isfinite(spacingY) || !(spacingX > 0.0) || !(spacingY > 0.0)) {
    return reject("node spacing is not a finite positive number");
  }
  if (source == GeometryFrom::Spacing && (!std::isfinite(h.xmin + static_cast<double>(h.nx - 1u) * h.dx) ||
                                          !std::isfinite(h.ymin + static_cast<double>(h.ny - 1u) * h.dy))) {
    return reject("limits are not finite numbers");
  }
  return true;
}

bool RowsWithinThePoles(const GridHeader& h, std::string_view path, const MessageSink& sink) {
  // A pole may be a node, or the edge of a row's squares half a spacing beyond the last node.
  if (h.ymin < -90.0 - 0.5 * h.dy || h.ymax > 90.0 + 0.5 * h.dy) {
    Notify(sink, HeaderRejection(
                     path, fmt::format("rows lie beyond the poles (latitudes {} to {})", h.ymin, h.ymax)));
    return false;
  }
  return true;
}

RowBlock GridRowSource::NextRows() {
  if (failed_ || rowsRead_ >= header_.ny) return {};
  std::uint32_t rows = header_.ny - rowsRead_;
  const float* nodes = nullptr;
  if (!ReadRows(rowsRead_, rows, nodes) || rows == 0) {
    failed_ = true;
    return {};
  }
  const RowBlock block{nodes, rowsRead_, rows};
  rowsRead_ += rows;
  if (rowsRead_ == header_.ny && !finished_) {
    FinishStatistics();
    finished_ = true;
  }
  return block;
}

RowBlock GridRowSource::NextKeptRows() {
  RowBlock block = NextRows();
  if (!block || KeepsPreviousBlock()) return block;
  std::vector<float>& copy = kept_[keptTurn_];
  keptTurn_ ^= 1;
  copy.assign(block.nodes, block.nodes + static_cast<std::size_t>(block.rows) * header_.nx);
  block.nodes = copy.data();
  return block;
}

namespace {
std::unique_ptr<GridRowSource> OpenWith(const std::string& path, const MessageSink& telling,
                                        const OpenGridOptions& options);
}  // namespace

std::unique_ptr<GridRowSource> OpenGridRows(const std::string& path, const MessageSink& sink,
                                            const OpenGridOptions& options, bool& told) {
  // The sources keep the sink for their later messages, so it owns what it refers to.
  const auto spoke = std::make_shared<bool>(false);
  const MessageSink telling = [sink, spoke](std::string_view text) {
    *spoke = true;
    Notify(sink, text);
  };
  std::unique_ptr<GridRowSource> source = OpenWith(path, telling, options);
  told = *spoke;
  return source;
}

namespace {

// The formats GDAL reads whose signature the first bytes show: named when such a grid comes
// through a pipe, which GDAL cannot read.
const char* FileOnlyFormat(GridFile& file) {
  char start[8] = {};
  const std::size_t got = file.ReadAt(0, start, sizeof start);
  const std::string_view bytes(start, got);
  if (bytes.starts_with(std::string_view("CDF\x01", 4)) ||
      bytes.starts_with(std::string_view("CDF\x02", 4)) ||
      bytes.starts_with(std::string_view("CDF\x05", 4)) || bytes.starts_with("\x89HDF\r\n\x1a\n")) {
    return "netCDF";
  }
  if (bytes.starts_with(std::string_view("II*\0", 4)) || bytes.starts_with(std::string_view("MM\0*", 4)) ||
      bytes.starts_with(std::string_view("II+\0", 4)) || bytes.starts_with(std::string_view("MM\0+", 4))) {
    return "GeoTIFF";
  }
  return nullptr;
}

std::unique_ptr<GridRowSource> OpenWith(const std::string& path, const MessageSink& telling,
                                        const OpenGridOptions& options) {
  const bool gdalVirtual = path.starts_with("/vsi");
  const bool gdal = options.tryGdal && options.onlyFormat == kFormatNone;
  auto file = std::make_unique<GridFile>();
  file->SetCancel(options.cancel);
  switch (file->Open(path)) {
    case GridFile::OpenResult::Folder:
      Notify(telling, fmt::format("Grid file {} is a folder, not a grid file", path));
      return nullptr;
    case GridFile::OpenResult::Missing:
      // GDAL's virtual file paths (/vsigzip/, /vsizip/, ...) name no file of the system.
      if (gdalVirtual && gdal) break;
      Notify(telling, file->OpenError() != 0 ? fmt::format("{}{}: {}", messages::kErrorOpeningFile, path,
                                                           std::strerror(file->OpenError()))
                                             : messages::kErrorOpeningFile + path);
      return nullptr;
    case GridFile::OpenResult::Opened:
      for (const NativeReader& reader : kNativeReaders) {
        if (options.onlyFormat != kFormatNone && reader.format != options.onlyFormat) continue;
        ReaderOutcome outcome = reader.open(file, telling);
        if (outcome.kind == ReaderOutcome::Kind::Took) return std::move(outcome.source);
        if (outcome.kind == ReaderOutcome::Kind::Failed || file->Cancelled()) return nullptr;
        file->Rewind();
      }
      // GDAL opens files by their path: a pipe read once cannot be handed to it, a virtual path
      // can.
      if (file->IsStream() && !gdalVirtual) {
        if (const char* format = FileOnlyFormat(*file)) {
          Notify(telling, fmt::format("Grid file {} holds a {} grid, which is read from a file only, not "
                                      "from a pipe: save it to a file and give that",
                                      path, format));
        }
        return nullptr;
      }
      break;
  }
  if (!gdal) return nullptr;
  file.reset();
  ReaderOutcome outcome = OpenGdalRows(path, telling, options.netcdfDirect);
  return outcome.kind == ReaderOutcome::Kind::Took ? std::move(outcome.source) : nullptr;
}

}  // namespace

}  // namespace crustdens
