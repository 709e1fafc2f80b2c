// Reader of Surfer 7 grids: tagged sections (header, grid, data, fault information) whose grid
// section describes the lattice and whose following data section holds the nodes as doubles.
#include <cstring>
#include <string>
#include <vector>

#include "gridimport/BinaryFile.h"
#include "gridimport/GridImport.h"
#include "gridimport/Messages.h"
#include "gridimport/RowBlocks.h"

namespace crustdens {
namespace {

constexpr std::uint32_t kHeaderTag = 0x42525344;  // D, S, R, B
constexpr std::uint32_t kGridTag = 0x44495247;    // G, R, I, D
constexpr std::uint32_t kDataTag = 0x41544144;    // D, A, T, A
constexpr std::uint32_t kFaultTag = 0x49544C46;   // F, L, T, I
// The header section is its tag, its length and the version; the walk starts after it.
constexpr std::int64_t kFirstSection = 12;
// Tag, length and the 72-byte body of the grid section.
constexpr std::int64_t kGridSectionBytes = 8 + 72;

// Reads every row into data, the blocks of rows on every core. A node equal to the header's blank
// value becomes the blank node; the statistics use the unconverted doubles, and zmin and zmax stay
// the grid section's. A short read is reported to the user.
bool ReadNodes(TGridImport& grid) {
  const double blank = grid.blankValue;
  const std::uint32_t nx = grid.nx;
  auto read = [&grid, nx](double* buffer, std::uint32_t firstRow, std::uint32_t rows) {
    const std::size_t count = static_cast<std::size_t>(rows) * nx;
    if (!ReadFully(grid.fileHandle, grid.dataOffset + 8 * static_cast<std::int64_t>(nx) * firstRow, buffer,
                   count * sizeof(double)))
      return false;
    FromLittleEndian(buffer, count);
    return true;
  };
  auto store = [&grid, nx, blank](const double* block, std::uint32_t firstRow, std::uint32_t rows,
                                  BlockStatistics& sums) {
    sums.Add(
        block, static_cast<std::size_t>(rows) * nx, [](double v) { return v; },
        [blank](double v) { return v == blank; });
    StoreRowsInColumns(grid.data, block, nx, firstRow, rows,
                       [blank](double v) { return v == blank ? kBlankNode : static_cast<float>(v); });
  };
  BlockStatistics sums;
  if (!ReadBlocks<double>(nx, grid.ny, read, store, sums)) {
    grid.Notify(messages::kErrorReadingGrid);
    return false;
  }
  grid.blankCount = static_cast<std::uint32_t>(sums.Blanks());
  // zmin and zmax stay the grid section's: the nodes do not change them.
  NodeStatistics stats;
  double unusedMin = 0.0, unusedMax = 0.0;
  sums.MergeInto(stats, unusedMin, unusedMax);
  stats.Finish(grid.zmean, grid.zstddev);
  return true;
}

enum class GridSection { Loaded, FileBacked, Failed };

// Takes the geometry from the grid section at position and reads the nodes from the data section
// that must follow it directly.
GridSection ReadGridSection(TGridImport& grid, const std::string& path, std::int64_t position) {
  HeaderBytes<kGridSectionBytes> section;
  section.Load(grid.fileHandle, position);
  const std::int32_t rows = section.At<std::int32_t>(8);
  const std::int32_t columns = section.At<std::int32_t>(12);
  grid.xmin = section.At<double>(16);
  grid.ymin = section.At<double>(24);
  grid.dx = section.At<double>(32);
  grid.dy = section.At<double>(40);
  grid.zmin = section.At<double>(48);
  grid.zmax = section.At<double>(56);
  grid.blankValue = section.At<double>(72);  // the rotation at 64 is not used
  if (!section.Complete() || rows < 0 || columns < 0) {
    grid.Notify(
        HeaderRejection(path, section.Complete() ? "negative node count" : "the grid section is cut short"));
    return GridSection::Failed;
  }
  grid.nx = static_cast<std::uint32_t>(columns);
  grid.ny = static_cast<std::uint32_t>(rows);
  if (!grid.HeaderIsSound(path, TGridImport::GeometryFrom::Spacing)) return GridSection::Failed;
  grid.blankCount = 0;
  if (!grid.DeriveFromSpacing()) return GridSection::FileBacked;

  HeaderBytes<8> next;
  next.Load(grid.fileHandle, position + kGridSectionBytes);
  if (next.At<std::uint32_t>(0) != kDataTag || !next.Complete()) {
    grid.Notify("Surfer 7 grid " + path + " has no data section after its grid section");
    return GridSection::Failed;
  }
  grid.dataOffset = position + kGridSectionBytes + 8;
  return ReadNodes(grid) ? GridSection::Loaded : GridSection::Failed;
}

bool IsSectionTag(std::uint32_t tag) { return tag == kGridTag || tag == kDataTag || tag == kFaultTag; }

// The first position at or after `position`, in steps of 4 bytes, where a section tag starts; -1
// when the file ends first. Scans a chunk per read, so that bytes which start no section cost no
// system call each.
std::int64_t NextSectionTag(int handle, std::int64_t position) {
  std::vector<unsigned char> chunk(std::size_t{1} << 16);
  for (;;) {
    const std::size_t got = ReadAtMost(handle, position, chunk.data(), chunk.size());
    if (got < 4) return -1;
    for (std::size_t at = 0; at + 4 <= got; at += 4) {
      std::uint32_t tag;
      std::memcpy(&tag, chunk.data() + at, 4);
      FromLittleEndian(&tag, 1);
      if (IsSectionTag(tag)) return position + static_cast<std::int64_t>(at);
    }
    position += static_cast<std::int64_t>(got / 4 * 4);
  }
}

// Walks the sections from the one after the header until the grid section; other sections are
// passed over by their length, and bytes that start no section are stepped over 4 at a time. The
// walk stops with the first grid: a second grid section in the file is never looked at.
GridSection WalkSections(TGridImport& grid, const std::string& path) {
  for (std::int64_t position = NextSectionTag(grid.fileHandle, kFirstSection); position >= 0;) {
    HeaderBytes<8> start;
    start.Load(grid.fileHandle, position);
    if (start.At<std::uint32_t>(0) == kGridTag) return ReadGridSection(grid, path, position);
    const std::int32_t length = start.At<std::int32_t>(4);
    if (!start.Complete()) break;  // the file ends inside the section's length
    if (length < 0) {
      grid.Notify("Surfer 7 grid " + path + " has a section of negative length");
      return GridSection::Failed;
    }
    position = NextSectionTag(grid.fileHandle, position + 8 + static_cast<std::int64_t>(length));
  }
  grid.Notify("Surfer 7 grid " + path + " has no grid section followed by a data section");
  return GridSection::Failed;
}

}  // namespace

int TGridImport::ReadSurfer7Grid(const std::string& path) {
  fileHandle = OpenGridFile(path);
  if (fileHandle < 0) {
    Notify(messages::kErrorOpeningFile + path);
    return kReaderFailed;
  }
  HeaderBytes<4> tag;
  tag.Load(fileHandle, 0);
  if (tag.At<std::uint32_t>(0) != kHeaderTag || !tag.Complete()) {
    CloseFile();
    return kReaderDeclined;
  }
  formatCode = kFormatSurfer7;
  const GridSection outcome = WalkSections(*this, path);
  // A file-backed grid keeps its file open: its nodes can only be reached through it.
  if (outcome == GridSection::FileBacked) return kReaderTook;
  CloseFile();
  return outcome == GridSection::Loaded ? kReaderTook : kReaderFailed;
}

}  // namespace crustdens
