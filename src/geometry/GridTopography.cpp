// The land test and the topography volume over a grid held in memory: the window's nodes are
// copied a tile at a time into rows, and each row of squares taken through SquareRows.
#include "geometry/GridTopography.h"

#include <algorithm>
#include <array>
#include <optional>

#include "geometry/CompensatedSum.h"

namespace crustdens {

namespace {

// Asks for the runs of count nodes from row firstRow of the window columns firstColumn ..
// firstColumn + columns - 1 (column(ix) gives their nodes) to be brought into the caches. A
// cell's window touches a few cache lines in each of many columns, far apart in memory: fetched
// one column after the other they cost a memory latency each, requested all at once they arrive
// together.
template <typename ColumnNodes>
void PrefetchRuns(const ColumnNodes& column, std::int64_t firstColumn, std::int64_t columns,
                  std::int64_t firstRow, std::int64_t count) {
  constexpr std::int64_t kLine = 64 / sizeof(float);
  for (std::int64_t c = 0; c < columns; ++c) {
    const float* run = column(firstColumn + c) + firstRow;
    for (std::int64_t q = 0; q < count; q += kLine) __builtin_prefetch(run + q);
    __builtin_prefetch(run + count - 1);  // the last line, when the run starts inside a line
  }
}

// Nodes a cell's tile holds: 61 x 61 nodes of a 1 arc-minute grid fit, on the stack.
constexpr std::int64_t kTileNodes = 8192;

}  // namespace

GridTopography::GridTopography(double radius, const GridImport& grid, CellGrid cells)
    : grid_(grid),
      rows_(radius, GridLattice{grid.nx, grid.ny, grid.xmin, grid.ymin, grid.dx, grid.dy}, cells),
      strips_(rows_.Strips(-1, static_cast<std::int64_t>(grid.ny) - 1)) {}

CellWindow GridTopography::CellWindowOf(double lon, double lat) const {
  if (!grid_.inMemory) return CellWindow{};
  return rows_.Windows().Window(lon, lat);
}

NodeWindow GridTopography::CellNodeWindow(double lon, double lat) const {
  return CellWindowOf(lon, lat).squares;
}

const float* GridTopography::Column(std::int64_t ix) const {
  return grid_.data[static_cast<std::size_t>(rows_.Windows().Column(ix))];
}

SquareClipper::SquareNodes GridTopography::NodesOf(std::int64_t ix, std::int64_t iy) const {
  const float* west = Column(ix);
  const float* east = Column(ix + 1);
  const auto south = static_cast<std::size_t>(rows_.Windows().Row(iy)),
             north = static_cast<std::size_t>(rows_.Windows().Row(iy + 1));
  return {west[south], west[north], east[south], east[north]};
}

void GridTopography::CopyColumnRun(std::int64_t ix, std::int64_t iy, std::int64_t count, float* out,
                                   std::int64_t stride) const {
  const float* column = Column(ix);
  if (iy >= 0 && iy + count <= static_cast<std::int64_t>(grid_.ny)) {
    column += iy;  // rows within the grid: a contiguous run of its storage
    for (std::int64_t q = 0; q < count; ++q) out[q * stride] = column[q];
  } else {
    for (std::int64_t q = 0; q < count; ++q) out[q * stride] = column[rows_.Windows().Row(iy + q)];
  }
}

bool GridTopography::CellHasLand(double lon, double lat) const {
  const CellWindow cell = CellWindowOf(lon, lat);
  if (cell.Empty()) return false;
  const NodeWindow& w = cell.squares;
  // Most cells are decided by their nodes alone: without a node above 0 among them, no point of
  // their surface rises above 0.
  const std::int64_t firstRow = rows_.Windows().Row(w.iy0), lastRow = rows_.Windows().Row(w.iy1);
  const auto column = [this](std::int64_t ix) { return Column(ix); };
  PrefetchRuns(column, w.ix0, w.ix1 - w.ix0 + 1, firstRow, lastRow - firstRow + 1);
  bool anyAbove = false;
  for (std::int64_t ix = w.ix0; ix <= w.ix1 && !anyAbove; ++ix) {
    const float* nodes = Column(ix);
    for (std::int64_t iy = firstRow; iy <= lastRow; ++iy) {
      const float v = nodes[iy];
      if (v > 0.0f && !IsBlankNode(v)) {
        anyAbove = true;
        break;
      }
    }
  }
  if (!anyAbove) return false;
  // Otherwise the node above 0 must belong to a triangle without a blank corner, inside the cell
  // or on its edges.
  std::optional<SquareClipper> clipper;
  if (cell.Clipped()) rows_.PlaceClipper(clipper, cell, &strips_);
  for (std::int64_t iy = w.iy0; iy < w.iy1; ++iy) {
    for (std::int64_t ix = w.ix0; ix < w.ix1; ++ix) {
      if (SquareRows::SquareHasLand(cell, clipper ? &*clipper : nullptr, ix, iy, NodesOf(ix, iy)))
        return true;
    }
  }
  return false;
}

template <typename AddRow>
void GridTopography::ForEachSquareRow(const CellWindow& cell, AddRow add) const {
  const NodeWindow& w = cell.squares;
  const std::int64_t width = w.ix1 - w.ix0 + 1;  // node columns, the east edge's included
  const std::int64_t tileRows = kTileNodes / width;
  if (tileRows < 2) {
    // Windows wider than the tile (grids finer than half an arc-second): a chunk of nodes at a
    // time straight from the columns.
    float south[kSquareChunk + 1], north[kSquareChunk + 1];
    for (std::int64_t iy = w.iy0; iy < w.iy1; ++iy) {
      const auto southRow = static_cast<std::size_t>(rows_.Windows().Row(iy));
      const auto northRow = static_cast<std::size_t>(rows_.Windows().Row(iy + 1));
      for (std::int64_t from = w.ix0; from < w.ix1; from += kSquareChunk) {
        const std::int64_t n = std::min<std::int64_t>(kSquareChunk, w.ix1 - from);
        for (std::int64_t k = 0; k <= n; ++k) {
          const float* column = Column(from + k);
          south[k] = column[southRow];
          north[k] = column[northRow];
        }
        add(iy, from, from + n, south, north);
      }
    }
    return;
  }
  // The window's nodes copied a tile of whole rows at a time, each column a contiguous run of the
  // grid's storage, into rows that the chunks then read contiguously.
  float tile[kTileNodes];
  const auto column = [this](std::int64_t ix) { return Column(ix); };
  for (std::int64_t iy = w.iy0; iy < w.iy1;) {
    const std::int64_t rows = std::min(tileRows - 1, w.iy1 - iy);  // rows of squares in this tile
    const std::int64_t firstRow = rows_.Windows().Row(iy);
    PrefetchRuns(column, w.ix0, width, firstRow, rows_.Windows().Row(iy + rows) - firstRow + 1);
    for (std::int64_t c = 0; c < width; ++c) CopyColumnRun(w.ix0 + c, iy, rows + 1, tile + c, width);
    for (std::int64_t q = 0; q < rows; ++q, ++iy) {
      const float* south = &tile[q * width];
      add(iy, w.ix0, w.ix1, south, south + width);
    }
  }
}

double GridTopography::TopographyVolume(double lon, double lat, double b) const {
  const CellWindow cell = CellWindowOf(lon, lat);
  if (cell.Empty()) return 0.0;
  std::optional<SquareClipper> clipper;
  if (cell.Clipped()) rows_.PlaceClipper(clipper, cell, &strips_);
  // Each row's sum added to the cell's as the streamed pass adds them, so both give the same bits.
  CompensatedSum total;
  std::int64_t row = 0;
  bool started = false;
  SquareSum sum = rows_.Sum(b);
  ForEachSquareRow(
      cell, [&](std::int64_t iy, std::int64_t from, std::int64_t to, const float* south, const float* north) {
        if (!started || iy != row) {
          if (started) total.Add(sum.Total());
          sum = rows_.Sum(b);
          row = iy;
          started = true;
        }
        rows_.AddSquares(sum, cell, clipper ? &*clipper : nullptr, iy, from, to, south, north);
      });
  total.Add(sum.Total());
  return total.Value();
}

void GridTopography::SurfaceVolumes(double lon, double lat, const SurfaceLevels& levels,
                                    LevelVolumes& volumes) const {
  volumes.fill(0.0);
  const CellWindow cell = CellWindowOf(lon, lat);
  if (cell.Empty() || levels.count == 0) return;
  std::optional<SquareClipper> clipper;
  if (cell.Clipped()) rows_.PlaceClipper(clipper, cell, &strips_);
  // Each row's sums added to the cell's as the streamed pass adds them.
  std::array<CompensatedSum, kMaxSurfaceLevels> total;
  ForEachSquareRow(
      cell, [&](std::int64_t iy, std::int64_t from, std::int64_t to, const float* south, const float* north) {
        LevelVolumes row{};
        rows_.AddSquaresAtLevels(levels, row.data(), cell, clipper ? &*clipper : nullptr, iy, from, to, south,
                                 north);
        for (int l = 0; l < levels.count; ++l)
          total[static_cast<std::size_t>(l)].Add(row[static_cast<std::size_t>(l)]);
      });
  for (int l = 0; l < levels.count; ++l)
    volumes[static_cast<std::size_t>(l)] = total[static_cast<std::size_t>(l)].Value();
}

}  // namespace crustdens