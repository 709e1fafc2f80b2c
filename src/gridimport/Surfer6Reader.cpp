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

// Reads count floats starting at column firstColumn of row `row` of a grid whose rows hold
// rowLength nodes; count may span several rows. A short read is reported to the user.
bool ReadFloatRow(const TGridImport& grid, int handle, float* buffer, std::size_t count,
                  std::uint32_t firstColumn, std::uint32_t row, std::uint32_t rowLength) {
  const std::int64_t offset = kHeaderBytes + 4 * (static_cast<std::int64_t>(rowLength) * row +
                                                  static_cast<std::int64_t>(firstColumn));
  if (!ReadFully(handle, offset, buffer, count * sizeof(float))) {
    grid.Notify(messages::kErrorReadingGrid);
    return false;
  }
  FromLittleEndian(buffer, count);
  return true;
}

// Reads every row into data; blank nodes keep their file value. zmin and zmax start from the
// header's values and are only widened by the nodes.
bool ReadNodes(TGridImport& grid) {
  grid.blankCount = 0;
  grid.blankValue = kSurferBlank;
  const double blank = grid.blankValue;
  BlockStatistics sums;
  std::vector<float> block(static_cast<std::size_t>(RowsPerBlock(grid.nx, sizeof(float), grid.ny)) * grid.nx);
  for (std::uint32_t firstRow = 0; firstRow < grid.ny;) {
    const std::uint32_t rows = RowsPerBlock(grid.nx, sizeof(float), grid.ny - firstRow);
    const std::size_t count = static_cast<std::size_t>(rows) * grid.nx;
    if (!ReadFloatRow(grid, grid.fileHandle, block.data(), count, 0, firstRow, grid.nx)) return false;
    sums.Add(
        block.data(), count, [](float v) { return static_cast<double>(v); },
        [blank](float v) { return v >= blank; });
    StoreRowsInColumns(grid.data, block.data(), grid.nx, firstRow, rows, [](float v) { return v; });
    firstRow += rows;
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
