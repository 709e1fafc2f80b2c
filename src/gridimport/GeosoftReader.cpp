// Reader of Geosoft binary grids with 16-bit elements: a 512-byte header, then vectors (rows, or
// columns when KX is -1) of scaled integers; node = element / ZMULT + ZBASE.
#include <cmath>
#include <string>
#include <vector>

#include "gridimport/BinaryFile.h"
#include "gridimport/GridImport.h"
#include "gridimport/Messages.h"
#include "gridimport/RowBlocks.h"

namespace crustdens {
namespace {

constexpr std::int64_t kHeaderBytes = 512;
// The header fields this reader uses: ES, SF, NE, NV, KX, then seven doubles.
constexpr std::size_t kIdentityBytes = 20;
constexpr std::size_t kUsedHeaderBytes = 76;
constexpr std::int32_t kColumnVectors = -1;
// Stored values at or below this are blank (-32767 and -32768).
constexpr std::int16_t kHighestBlank = -32767;

struct VectorLayout {
  std::uint32_t elements = 0;  // NE
  std::uint32_t vectors = 0;   // NV
  bool columns = false;        // KX == -1
};

// Reads vectors into data, turning each element into an elevation; zmin and zmax come from the
// nodes alone.
bool ReadNodes(TGridImport& grid, const std::string& path, const VectorLayout& layout) {
  grid.blankCount = 0;
  grid.zmin = 1e39;
  grid.zmax = -1e39;
  const double zmult = grid.zmult;
  const double zbase = grid.zbase;
  auto elevation = [zmult, zbase](std::int16_t k) { return k / zmult + zbase; };
  auto node = [&elevation](std::int16_t k) {
    return k <= kHighestBlank ? kBlankNode : static_cast<float>(elevation(k));
  };
  const std::uint32_t ne = layout.elements;
  auto read = [&grid, ne](std::int16_t* buffer, std::uint32_t first, std::uint32_t count) {
    const std::size_t elements = static_cast<std::size_t>(count) * ne;
    if (!ReadFully(grid.fileHandle, kHeaderBytes + 2 * static_cast<std::int64_t>(ne) * first, buffer,
                   elements * 2))
      return false;
    FromLittleEndian(buffer, elements);
    return true;
  };
  auto store = [&](const std::int16_t* block, std::uint32_t first, std::uint32_t count,
                   BlockStatistics& sums) {
    sums.Add(block, static_cast<std::size_t>(count) * ne, elevation,
             [](std::int16_t k) { return k <= kHighestBlank; });
    if (layout.columns) {
      for (std::uint32_t v = 0; v < count; ++v) {
        float* column = grid.data[first + v];
        const std::int16_t* source = block + static_cast<std::size_t>(v) * ne;
        for (std::uint32_t e = 0; e < ne; ++e) column[e] = node(source[e]);
      }
    } else {
      StoreRowsInColumns(grid.data, block, ne, first, count, node);
    }
  };
  BlockStatistics sums;
  if (!ReadBlocks<std::int16_t>(ne, layout.vectors, read, store, sums)) {
    grid.Notify(messages::kErrorReadingGrid + std::string(" ") + path);
    return false;
  }
  grid.blankCount = static_cast<std::uint32_t>(sums.Blanks());
  NodeStatistics stats;
  sums.MergeInto(stats, grid.zmin, grid.zmax);
  grid.zrange = grid.zmax - grid.zmin;
  stats.Finish(grid.zmean, grid.zstddev);
  return true;
}

}  // namespace

int TGridImport::ReadGeosoftGrid(const std::string& path) {
  fileHandle = OpenGridFile(path);
  if (fileHandle < 0) {
    Notify(messages::kErrorOpeningFile + path);
    return kReaderFailed;
  }
  HeaderBytes<kUsedHeaderBytes> header;
  if (header.Load(fileHandle, 0) < kIdentityBytes || header.At<std::int32_t>(0) != 2) {
    CloseFile();
    return kReaderDeclined;
  }
  formatCode = kFormatGeosoft;
  auto fail = [this, &path](const char* reason) {
    if (reason) Notify(HeaderRejection(path, reason));
    CloseFile();
    return kReaderFailed;
  };
  const std::int32_t ne = header.At<std::int32_t>(8);
  const std::int32_t nv = header.At<std::int32_t>(12);
  const std::int32_t kx = header.At<std::int32_t>(16);
  const double de = header.At<double>(20);
  const double dv = header.At<double>(28);
  xmin = header.At<double>(36);
  ymin = header.At<double>(44);
  zbase = header.At<double>(60);  // the rotation at 52 is not used
  zmult = header.At<double>(68);
  if (!header.Complete()) return fail("the header is cut short");
  if (ne < 0 || nv < 0) return fail("negative node count");
  if (!std::isfinite(zbase) || !std::isfinite(zmult)) return fail("ZBASE or ZMULT is not a finite number");
  if (zmult == 0.0) return fail("the multiplier ZMULT is 0");
  const VectorLayout layout{static_cast<std::uint32_t>(ne), static_cast<std::uint32_t>(nv),
                            kx == kColumnVectors};
  nx = layout.columns ? layout.vectors : layout.elements;
  ny = layout.columns ? layout.elements : layout.vectors;
  dx = layout.columns ? dv : de;
  dy = layout.columns ? de : dv;
  if (!HeaderIsSound(path, GeometryFrom::Spacing)) return fail(nullptr);
  xrange = static_cast<double>(nx - 1u) * dx;
  xmax = xmin + xrange;
  yrange = static_cast<double>(ny - 1u) * dy;
  ymax = ymin + yrange;
  // Not enough memory: the grid stays file-backed with the file open, and no node is read.
  if (!AllocateNodes()) return kReaderTook;
  const bool complete = ReadNodes(*this, path, layout);
  CloseFile();
  return complete ? kReaderTook : kReaderFailed;
}

}  // namespace crustdens
