// Reader of Geosoft binary grids with 16-bit elements: a 512-byte header, then vectors (rows, or
// columns when KX is -1) of scaled integers; node = element / ZMULT + ZBASE. Rows come from the
// southern row up; a file of columns gives its rows by reading the run of each column that a block
// of rows needs.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/MessageSink.h"
#include "grid/BlankValues.h"
#include "grid/FormatCode.h"
#include "grid/GridHeader.h"
#include "grid/HeaderChecks.h"
#include "grid/formats/FormatReaders.h"
#include "grid/kernels/SmallIntegerSums.h"
#include "grid/source/BinaryFile.h"
#include "grid/source/GridFile.h"
#include "grid/source/GridRowSource.h"
#include "grid/source/ReaderOutcome.h"
#include "grid/source/RowBlocks.h"

namespace crustdens {
namespace {

constexpr std::uint64_t kHeaderBytes = 512;
// The header fields this reader uses: ES, SF, NE, NV, KX, then seven doubles.
constexpr std::size_t kIdentityBytes = 20;
constexpr std::size_t kUsedHeaderBytes = 76;
constexpr std::int32_t kColumnVectors = -1;
// Stored values at or below this are blank (-32767 and -32768).
constexpr std::int16_t kHighestBlank = -32767;
// A file of columns is read this many rows at a time at least, so that each column's run is a
// read worth its system call.
constexpr std::uint32_t kLeastColumnRun = 2048;

// zmin and zmax come from the nodes alone.
class GeosoftRows final : public GridRowSource {
 public:
  GeosoftRows(std::unique_ptr<GridFile> file, const MessageSink& sink, const GridHeader& header, bool columns)
      : GridRowSource(file->Path(), sink), file_(std::move(file)), columns_(columns) {
    header_ = header;
    header_.zmin = 1e39;
    header_.zmax = -1e39;
    perBlock_ = RowsPerBlock(header_.nx, sizeof(std::int16_t), header_.ny);
    if (columns_) perBlock_ = std::min(header_.ny, std::max(perBlock_, kLeastColumnRun));
    // Every element's node, computed once: a block is then converted by looking its elements up.
    nodeOf_.resize(std::size_t{1} << 16);
    for (std::int32_t k = -32768; k <= 32767; ++k) {
      nodeOf_[static_cast<std::size_t>(k + 32768)] =
          k <= kHighestBlank ? kBlankNode : static_cast<float>(k / header_.zmult + header_.zbase);
    }
  }

  // Made only once NodesFitInFile passed.
  bool HoldsEveryNode() const override { return file_->Size().has_value(); }

 private:
  bool ReadRows(std::uint32_t first, std::uint32_t& rows, const float*& nodes) override {
    const std::uint32_t nx = header_.nx;
    rows = std::min(rows, perBlock_);
    const std::size_t count = static_cast<std::size_t>(rows) * nx;
    // Rows that came whole before the end (a file of columns ends in a column, not a row).
    std::size_t arrived = 0;
    const bool complete = columns_ ? ReadColumnRuns(first, rows)
                                   : ReadElements(*file_, RowOffset(first), count, raw_, &arrived);
    if (!complete) {
      Notify(GridEndsInRow(Path(), first + 1 + static_cast<std::uint32_t>(arrived / nx), header_.ny));
      return false;
    }
    sums_.Add(raw_.data(), count, std::numeric_limits<std::int16_t>::min(), kHighestBlank);
    nodes_.swap(previous_);
    nodes_.resize(count);
    for (std::size_t k = 0; k < count; ++k) nodes_[k] = nodeOf_[static_cast<std::uint16_t>(raw_[k] + 32768)];
    nodes = nodes_.data();
    return true;
  }

  std::uint64_t RowOffset(std::uint32_t row) const {
    return kHeaderBytes + 2 * static_cast<std::uint64_t>(header_.nx) * row;
  }

  // Rows first .. first + rows - 1 of a file of columns (each column NE = ny elements long),
  // turned into rows.
  bool ReadColumnRuns(std::uint32_t first, std::uint32_t rows) {
    const std::uint32_t nx = header_.nx;
    raw_.resize(static_cast<std::size_t>(rows) * nx);
    for (std::uint32_t c = 0; c < nx; ++c) {
      const std::uint64_t offset = kHeaderBytes + 2 * (static_cast<std::uint64_t>(header_.ny) * c + first);
      if (!ReadElements(*file_, offset, rows, run_)) return false;
      for (std::uint32_t r = 0; r < rows; ++r) raw_[static_cast<std::size_t>(r) * nx + c] = run_[r];
    }
    return true;
  }

  // The statistics of the nodes element / ZMULT + ZBASE from the exact sums of the elements.
  bool KeepsPreviousBlock() const override { return true; }

  void FinishStatistics() override {
    sums_.Finish(header_, header_.zmult, header_.zbase);
    header_.zrange = header_.zmax - header_.zmin;
  }

  std::unique_ptr<GridFile> file_;
  bool columns_;
  std::uint32_t perBlock_ = 1;
  std::vector<std::int16_t> raw_, run_;
  // The nodes of this block and of the one before, which stays valid until the next call.
  std::vector<float> nodes_, previous_;
  std::vector<float> nodeOf_;
  SmallIntegerSums sums_;
};

}  // namespace

ReaderOutcome OpenGeosoftRows(std::unique_ptr<GridFile>& file, const MessageSink& sink) {
  const std::string& path = file->Path();
  HeaderBytes<kUsedHeaderBytes> bytes;
  if (bytes.Load(*file, 0) < kIdentityBytes || bytes.At<std::int32_t>(0) != 2)
    return ReaderOutcome::Declined();
  auto fail = [&](const char* reason) {
    Notify(sink, HeaderRejection(path, reason));
    return ReaderOutcome::Failed();
  };
  GridHeader header;
  header.formatCode = kFormatGeosoft;
  const std::int32_t ne = bytes.At<std::int32_t>(8);
  const std::int32_t nv = bytes.At<std::int32_t>(12);
  const std::int32_t kx = bytes.At<std::int32_t>(16);
  const double de = bytes.At<double>(20);
  const double dv = bytes.At<double>(28);
  header.xmin = bytes.At<double>(36);
  header.ymin = bytes.At<double>(44);
  header.zbase = bytes.At<double>(60);  // the rotation at 52 is not used
  header.zmult = bytes.At<double>(68);
  if (!bytes.Complete()) return fail("the header is cut short");
  if (ne < 0 || nv < 0) return fail("negative node count");
  if (!std::isfinite(header.zbase) || !std::isfinite(header.zmult))
    return fail("ZBASE or ZMULT is not a finite number");
  if (header.zmult == 0.0) return fail("the multiplier ZMULT is 0");
  // The stored integers' extremes: where they give no finite float, some nodes would be infinite.
  for (const double element : {-32766.0, 32767.0}) {
    if (std::fabs(element / header.zmult + header.zbase) >= kFloatOverflow)
      return fail("ZBASE and ZMULT give elevations beyond the float range");
  }
  const bool columns = kx == kColumnVectors;
  header.nx = static_cast<std::uint32_t>(columns ? nv : ne);
  header.ny = static_cast<std::uint32_t>(columns ? ne : nv);
  header.dx = columns ? dv : de;
  header.dy = columns ? de : dv;
  if (!HeaderIsSound(header, path, GeometryFrom::Spacing, sink)) return ReaderOutcome::Failed();
  header.DeriveFromSpacing();
  if (!NodesFitInFile(*file, kHeaderBytes, header.nx, header.ny, sizeof(std::int16_t), sink)) {
    return ReaderOutcome::Failed();
  }
  if (columns && file->IsStream()) {
    Notify(sink, "Geosoft grid " + path +
                     " holds its nodes column by column and must be read from a file, not a pipe");
    return ReaderOutcome::Failed();
  }
  return ReaderOutcome::Took(std::make_unique<GeosoftRows>(std::move(file), sink, header, columns));
}

}  // namespace crustdens
