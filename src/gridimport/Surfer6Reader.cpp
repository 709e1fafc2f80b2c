// Reader of Surfer 6 binary grids: a 56-byte header tagged DSBB, then the nodes as 32-bit floats,
// row after row from the row at ylo, each row from xlo to xhi.
#include <cstring>
#include <string>
#include <vector>

#include "gridimport/BinaryFile.h"
#include "gridimport/GridImport.h"
#include "gridimport/Messages.h"
#include "gridimport/RowBlocks.h"

namespace crustdens {
namespace {

constexpr std::int64_t kHeaderBytes = 56;
constexpr unsigned char kTag[4] = {'D', 'S', 'B', 'B'};

// Reads every row into data, the blocks of rows on every core; blank nodes keep their file value.
// zmin and zmax start from the header's values and are only widened by the nodes. A short read is
// reported to the user.
bool ReadNodes(TGridImport& grid) {
  grid.blankCount = 0;
  grid.blankValue = kSurferBlank;
  const double blank = grid.blankValue;
  const std::uint32_t nx = grid.nx;
  auto read = [&grid, nx](float* buffer, std::uint32_t firstRow, std::uint32_t rows) {
    const std::size_t count = static_cast<std::size_t>(rows) * nx;
    if (!ReadFully(grid.fileHandle, kHeaderBytes + 4 * static_cast<std::int64_t>(nx) * firstRow, buffer,
                   count * sizeof(float)))
      return false;
    FromLittleEndian(buffer, count);
    return true;
  };
  auto store = [&grid, nx, blank](const float* block, std::uint32_t firstRow, std::uint32_t rows,
                                  BlockStatistics& sums) {
    sums.Add(
        block, static_cast<std::size_t>(rows) * nx, [](float v) { return static_cast<double>(v); },
        [blank](float v) { return v >= blank; });
    StoreRowsInColumns(grid.data, block, nx, firstRow, rows, [](float v) { return v; });
  };
  BlockStatistics sums;
  if (!ReadBlocks<float>(nx, grid.ny, read, store, sums)) {
    grid.Notify(messages::kErrorReadingGrid);
    return false;
  }
  grid.blankCount = static_cast<std::uint32_t>(sums.Blanks());
  NodeStatistics stats;
  sums.MergeInto(stats, grid.zmin, grid.zmax);
  stats.Finish(grid.zmean, grid.zstddev);
  return true;
}

}  // namespace

int TGridImport::ReadSurfer6BinaryGrid(const std::string& path) {
  fileHandle = OpenGridFile(path);
  if (fileHandle < 0) {
    Notify(messages::kErrorOpeningFile + path);
    return kReaderFailed;
  }
  HeaderBytes<kHeaderBytes> header;
  if (header.Load(fileHandle, 0) < sizeof kTag || std::memcmp(header.Data(), kTag, sizeof kTag) != 0) {
    CloseFile();
    return kReaderDeclined;
  }
  formatCode = kFormatSurfer6;
  const std::int16_t columns = header.At<std::int16_t>(4);
  const std::int16_t rows = header.At<std::int16_t>(6);
  xmin = header.At<double>(8);
  xmax = header.At<double>(16);
  ymin = header.At<double>(24);
  ymax = header.At<double>(32);
  zmin = header.At<double>(40);
  zmax = header.At<double>(48);
  auto fail = [this] {
    CloseFile();
    return kReaderFailed;
  };
  if (!header.Complete() || columns < 0 || rows < 0) {
    Notify(HeaderRejection(path, header.Complete() ? "negative node count" : "the header is cut short"));
    return fail();
  }
  nx = static_cast<std::uint32_t>(columns);
  ny = static_cast<std::uint32_t>(rows);
  if (!HeaderIsSound(path, GeometryFrom::Limits)) return fail();
  // Not enough memory: the grid stays file-backed with the file open, and no node is read.
  if (!DeriveFromLimits()) return kReaderTook;
  const bool complete = ReadNodes(*this);
  CloseFile();
  return complete ? kReaderTook : kReaderFailed;
}

}  // namespace crustdens
