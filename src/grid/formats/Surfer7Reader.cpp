// Reader of Surfer 7 grids: tagged sections (header, grid, data, fault information) whose grid
// section describes the lattice and whose following data section holds the nodes as doubles, row
// after row from the southern row.
#include <cstring>
#include <string>
#include <vector>

#include "base/MessageSink.h"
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

constexpr std::uint32_t kHeaderTag = 0x42525344;  // D, S, R, B
constexpr std::uint32_t kGridTag = 0x44495247;    // G, R, I, D
constexpr std::uint32_t kDataTag = 0x41544144;    // D, A, T, A
constexpr std::uint32_t kFaultTag = 0x49544C46;   // F, L, T, I
// The header section is its tag, its length and the version; the walk starts after it.
constexpr std::uint64_t kFirstSection = 12;
// Tag, length and the 72-byte body of the grid section.
constexpr std::uint64_t kGridSectionBytes = 8 + 72;

// The rows of the data section. A node equal to the header's blank value, or one that no float
// holds (NaN, infinite, beyond the float range), becomes the blank node and is counted as blank;
// the statistics use the unconverted doubles, and zmin and zmax stay the grid section's.
class Surfer7Rows final : public BinaryRows<double> {
 public:
  Surfer7Rows(std::unique_ptr<GridFile> file, const MessageSink& sink, const GridHeader& header,
              std::uint64_t dataOffset)
      : BinaryRows(std::move(file), sink, header, dataOffset) {}

 private:
  bool ReadRows(std::uint32_t first, std::uint32_t& rows, const float*& nodes) override {
    const double* raw = ReadRaw(first, rows);
    if (!raw) return false;
    const std::size_t count = static_cast<std::size_t>(rows) * header_.nx;
    const double blank = header_.blankValue;
    nodes_.swap(previous_);
    BlockStatistics block;
    block.AddDoubles(raw, count, blank);
    sums_.Merge(block);
    nodes_.resize(count);
    DoublesToNodes(raw, count, blank, nodes_.data());
    nodes = nodes_.data();
    return true;
  }

  void FinishStatistics() override {
    header_.blankCount = sums_.Blanks();
    // zmin and zmax stay the grid section's: the nodes do not change them.
    NodeStatistics stats;
    double unusedMin = 0.0, unusedMax = 0.0;
    sums_.MergeInto(stats, unusedMin, unusedMax);
    stats.Finish(header_.zmean, header_.zstddev);
  }

  bool KeepsPreviousBlock() const override { return true; }

  // The nodes of this block and of the one before, which stays valid until the next call.
  std::vector<float> nodes_, previous_;
};

// Takes the geometry from the grid section at position; the data section must follow it directly.
ReaderOutcome ReadGridSection(std::unique_ptr<GridFile>& file, const MessageSink& sink,
                              std::uint64_t position) {
  const std::string& path = file->Path();
  HeaderBytes<kGridSectionBytes> section;
  section.Load(*file, position);
  GridHeader header;
  header.formatCode = kFormatSurfer7;
  const std::int32_t rows = section.At<std::int32_t>(8);
  const std::int32_t columns = section.At<std::int32_t>(12);
  header.xmin = section.At<double>(16);
  header.ymin = section.At<double>(24);
  header.dx = section.At<double>(32);
  header.dy = section.At<double>(40);
  header.zmin = section.At<double>(48);
  header.zmax = section.At<double>(56);
  header.blankValue = section.At<double>(72);  // the rotation at 64 is not used
  if (!TakeNodeCounts(header, columns, rows, section.Complete(), "the grid section is cut short",
                      GeometryFrom::Spacing, path, sink)) {
    return ReaderOutcome::Failed();
  }
  header.DeriveFromSpacing();

  HeaderBytes<8> next;
  next.Load(*file, position + kGridSectionBytes);
  if (next.At<std::uint32_t>(0) != kDataTag || !next.Complete()) {
    Notify(sink, "Surfer 7 grid " + path + " has no data section after its grid section");
    return ReaderOutcome::Failed();
  }
  const std::uint64_t dataOffset = position + kGridSectionBytes + 8;
  if (!NodesFitInFile(*file, dataOffset, header.nx, header.ny, sizeof(double), sink))
    return ReaderOutcome::Failed();
  return ReaderOutcome::Took(std::make_unique<Surfer7Rows>(std::move(file), sink, header, dataOffset));
}

bool IsSectionTag(std::uint32_t tag) { return tag == kGridTag || tag == kDataTag || tag == kFaultTag; }

// The first position at or after `position`, in steps of 4 bytes, where a section tag starts; -1
// when the file ends first. Scans a chunk per read, so that bytes which start no section cost no
// system call each.
std::int64_t NextSectionTag(GridFile& file, std::uint64_t position) {
  std::vector<unsigned char> chunk(std::size_t{1} << 16);
  for (;;) {
    if (file.Cancelled()) return -1;
    const std::size_t got = file.ReadAt(position, chunk.data(), chunk.size());
    if (got < 4) return -1;
    for (std::size_t at = 0; at + 4 <= got; at += 4) {
      std::uint32_t tag;
      std::memcpy(&tag, chunk.data() + at, 4);
      FromLittleEndian(&tag, 1);
      if (IsSectionTag(tag)) return static_cast<std::int64_t>(position + at);
    }
    position += got / 4 * 4;
  }
}

// Walks the sections from the one after the header until the grid section; other sections are
// passed over by their length, and bytes that start no section are stepped over 4 at a time. A
// cancel is looked at before every read: a padded file or a stream may take long or never end. The
// walk stops with the first grid: a second grid section in the file is never looked at.
ReaderOutcome WalkSections(std::unique_ptr<GridFile>& file, const MessageSink& sink) {
  for (std::int64_t position = NextSectionTag(*file, kFirstSection); position >= 0;) {
    HeaderBytes<8> start;
    start.Load(*file, static_cast<std::uint64_t>(position));
    if (start.At<std::uint32_t>(0) == kGridTag)
      return ReadGridSection(file, sink, static_cast<std::uint64_t>(position));
    const std::int32_t length = start.At<std::int32_t>(4);
    if (!start.Complete()) break;  // the file ends inside the section's length
    if (length < 0) {
      Notify(sink, "Surfer 7 grid " + file->Path() + " has a section of negative length");
      return ReaderOutcome::Failed();
    }
    position =
        NextSectionTag(*file, static_cast<std::uint64_t>(position) + 8 + static_cast<std::uint64_t>(length));
  }
  // A cancelled walk found nothing wrong with the file.
  if (file->Cancelled()) return ReaderOutcome::Failed();
  Notify(sink, "Surfer 7 grid " + file->Path() + " has no grid section followed by a data section");
  return ReaderOutcome::Failed();
}

}  // namespace

ReaderOutcome OpenSurfer7Rows(std::unique_ptr<GridFile>& file, const MessageSink& sink) {
  HeaderBytes<4> tag;
  tag.Load(*file, 0);
  if (tag.At<std::uint32_t>(0) != kHeaderTag || !tag.Complete()) return ReaderOutcome::Declined();
  return WalkSections(file, sink);
}

}  // namespace crustdens
