// Reader of Surfer 6 binary grids: a 56-byte header tagged DSBB, then the nodes as 32-bit floats,
// row after row from the row at ylo, each row from xlo to xhi.
#include <cmath>
#include <cstring>
#include <string>

#include "base/MessageSink.h"
#include "grid/BlankValues.h"
#include "grid/FormatCode.h"
#include "grid/GridHeader.h"
#include "grid/GridStatistics.h"
#include "grid/HeaderChecks.h"
#include "grid/formats/FormatReaders.h"
#include "grid/kernels/BlockStatistics.h"
#include "grid/kernels/DoubleNodes.h"
#include "grid/source/BinaryFile.h"
#include "grid/source/BinaryRows.h"
#include "grid/source/GridFile.h"
#include "grid/source/ReaderOutcome.h"

namespace crustdens {
namespace {

constexpr std::uint64_t kHeaderBytes = 56;
constexpr unsigned char kTag[4] = {'D', 'S', 'B', 'B'};

// Blank nodes keep their file value, except those that are not finite (NaN, infinities), which
// become the blank node. zmin and zmax start from the header's values and are only
// widened by the nodes.
class Surfer6Rows final : public BinaryRows<float> {
 public:
  Surfer6Rows(std::unique_ptr<GridFile> file, const MessageSink& sink, const GridHeader& header)
      : BinaryRows(std::move(file), sink, header, kHeaderBytes) {}

 private:
  bool ReadRows(std::uint32_t first, std::uint32_t& rows, const float*& nodes) override {
    float* raw = ReadRaw(first, rows);
    if (!raw) return false;
    const std::size_t count = static_cast<std::size_t>(rows) * header_.nx;
    const double blank = header_.blankValue;
    BlockStatistics block;
    block.Add(
        raw, count, [](float v) { return static_cast<double>(v); },
        [blank](float v) { return !(v < blank) || std::isinf(v); });
    sums_.Merge(block);
    BlankNonFiniteNodes(raw, count);
    nodes = raw;
    return true;
  }

  void FinishStatistics() override {
    header_.blankCount = sums_.Blanks();
    NodeStatistics stats;
    sums_.MergeInto(stats, header_.zmin, header_.zmax);
    stats.Finish(header_.zmean, header_.zstddev);
  }
};

}  // namespace

ReaderOutcome OpenSurfer6Rows(std::unique_ptr<GridFile>& file, const MessageSink& sink) {
  const std::string& path = file->Path();
  HeaderBytes<kHeaderBytes> bytes;
  if (bytes.Load(*file, 0) < sizeof kTag || std::memcmp(bytes.Data(), kTag, sizeof kTag) != 0) {
    return ReaderOutcome::Declined();
  }
  GridHeader header;
  header.formatCode = kFormatSurfer6;
  const std::int16_t columns = bytes.At<std::int16_t>(4);
  const std::int16_t rows = bytes.At<std::int16_t>(6);
  header.xmin = bytes.At<double>(8);
  header.xmax = bytes.At<double>(16);
  header.ymin = bytes.At<double>(24);
  header.ymax = bytes.At<double>(32);
  header.zmin = bytes.At<double>(40);
  header.zmax = bytes.At<double>(48);
  if (!TakeNodeCounts(header, columns, rows, bytes.Complete(), "the header is cut short",
                      GeometryFrom::Limits, path, sink)) {
    return ReaderOutcome::Failed();
  }
  header.DeriveFromLimits();
  header.blankValue = kSurferBlank;
  if (!NodesFitInFile(*file, kHeaderBytes, header.nx, header.ny, sizeof(float), sink))
    return ReaderOutcome::Failed();
  return ReaderOutcome::Took(std::make_unique<Surfer6Rows>(std::move(file), sink, header));
}

}  // namespace crustdens
