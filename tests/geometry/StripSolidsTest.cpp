// The squares along cell edges on a lattice's common cut: which lattices have one and where the
// windows put their edges, the shared solid angles against each cell's own (rotation about the
// axis), and the squares taken a run at a time against one by one, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "geometry/CellGeometry.h"
#include "geometry/SquareRows.h"
#include "geometry/StripSolids.h"
#include "grid/BlankValues.h"

namespace crustdens {
namespace {

TEST(CommonCut, WhereEveryCellEdgeCutsItsSquaresAlike) {
  struct Case {
    const char* what;
    GridLattice lattice;
    double cellSize;
    double cutU, cutV;
  };
  const double m = 1.0 / 60.0;
  const Case cases[] = {
      {"arc-minutes at the cells' centres",
       {21600, 10800, -180.0 + m / 2, -90.0 + m / 2, m, m},
       1.0,
       0.5,
       0.5},
      {"arc-minutes on the cell edges", {21601, 10801, -180.0, -90.0, m, m}, 1.0, 0.0, 0.0},
      {"quarter degrees, half-degree cells", {200, 100, 10.125, 40.125, 0.25, 0.25}, 0.5, 0.5, 0.5},
      {"a tenth of a degree from 0.03", {300, 200, -179.97, 20.01, 0.1, 0.1}, 1.0, 0.7, 0.9},
      {"0.3 degrees: no whole number of spacings in a cell", {30, 25, 9.9, 39.95, 0.3, 0.3}, 2.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CellGrid cells = *CellGrid::OfSize(c.cellSize);
    const CellWindows windows(c.lattice, cells);
    EXPECT_NEAR(windows.CommonCutU(), c.cutU, 1e-9);
    EXPECT_NEAR(windows.CommonCutV(), c.cutV, 1e-9);
    if (c.cutU == 0.0 || c.cutV == 0.0) continue;
    // Every cell's edges lie exactly on the common cut of its squares, however the division rounds
    // (the far cells' places are some 20000 spacings out).
    const GridLattice& g = windows.Lattice();
    int cut = 0;
    for (std::int64_t row = 0; row < cells.Rows(); ++row) {
      for (std::int64_t column = 0; column < cells.Columns(); column += 7) {
        const CellWindow w = windows.Window(cells.Centre(-180.0, column), cells.Centre(-90.0, row));
        if (w.Empty() || w.u0 <= -0.5 || w.u1 >= static_cast<double>(g.nx) - 0.5 || w.v0 <= -0.5 ||
            w.v1 >= static_cast<double>(g.ny) - 0.5)
          continue;
        for (double place : {w.u0, w.u1})
          EXPECT_NEAR(place - std::floor(place), c.cutU, 1e-12) << column << " " << row;
        for (double place : {w.v0, w.v1})
          EXPECT_NEAR(place - std::floor(place), c.cutV, 1e-12) << column << " " << row;
        EXPECT_TRUE(windows.RowHoldsCellEdge(w.squares.iy0)) << row;
        EXPECT_TRUE(windows.RowHoldsCellEdge(w.squares.iy1 - 1)) << row;
        if (w.squares.iy1 - w.squares.iy0 > 2) {
          EXPECT_FALSE(windows.RowHoldsCellEdge(w.squares.iy0 + 1));
        }
        ++cut;
      }
    }
    EXPECT_GT(cut, 10);
  }
}

// A relief that tries every way of a strip square: heights on both sides of the levels, blank and
// not-a-number nodes, and pairs of nodes whose corner made half-way lies exactly on 240 m.
float Node(std::int64_t ix, std::int64_t iy) {
  const auto h = static_cast<std::uint32_t>((ix * 73856093) ^ (iy * 19349663) ^ 0x5bd1e995);
  const std::uint32_t pick = (h >> 7) % 1000;
  if (pick < 15) return static_cast<float>(kSurferBlank);
  if (pick < 20) return std::numeric_limits<float>::quiet_NaN();
  if (pick < 200) return (ix + iy) % 2 == 0 ? 227.25f : 252.75f;
  return static_cast<float>(static_cast<int>(h % 4001) - 1500) * 0.5f;
}

// The nodes of window row iy, columns from .. to.
std::vector<float> RowNodes(std::int64_t iy, std::int64_t from, std::int64_t to) {
  std::vector<float> row;
  for (std::int64_t ix = from; ix <= to; ++ix) row.push_back(Node(ix, iy));
  return row;
}

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

constexpr double kLevels[] = {-5000.0, 0.0, 240.0, 731.5};

// Arc-minute nodes at the centres of the arc-minute cells of the whole globe; cells far east and
// far west, where the edges' places round most.
struct Fixture {
  GridLattice lattice{21600, 10800, -180.0 + 1.0 / 120.0, -90.0 + 1.0 / 120.0, 1.0 / 60.0, 1.0 / 60.0};
  SquareRows squares{kEarthRadius, lattice};
  StripSolids solids = squares.Strips(-1, lattice.ny - 1);
  std::vector<std::pair<double, double>> cells{{-179.5, 10.5}, {0.5, -45.5}, {179.5, 60.5}, {97.5, 88.5}};
};

TEST(StripSolids, SharedSolidAnglesMatchEachCellsOwn) {
  const Fixture f;
  for (auto [lon, lat] : f.cells) {
    const CellWindow cell = f.squares.Windows().Window(lon, lat);
    ASSERT_TRUE(cell.Clipped());
    const SquareClipper shared = f.squares.Clipper(cell, &f.solids), own = f.squares.Clipper(cell);
    for (double b : kLevels) {
      double withShared = 0.0, withOwn = 0.0;
      const NodeWindow& w = cell.squares;
      for (std::int64_t iy = w.iy0; iy < w.iy1; ++iy) {
        const std::vector<float> south = RowNodes(iy, w.ix0, w.ix1), north = RowNodes(iy + 1, w.ix0, w.ix1);
        for (std::int64_t ix = w.ix0; ix < w.ix1; ++ix) {
          if (ix >= cell.whole.ix0 && ix < cell.whole.ix1 && iy >= cell.whole.iy0 && iy < cell.whole.iy1)
            continue;
          const std::size_t k = static_cast<std::size_t>(ix - w.ix0);
          const SquareClipper::SquareNodes nodes{south[k], north[k], south[k + 1], north[k + 1]};
          shared.AddVolume(ix, iy, nodes, b, withShared);
          own.AddVolume(ix, iy, nodes, b, withOwn);
        }
      }
      // Both round their directions by an ulp over a piece's width, which narrows toward the poles
      // as the cosine of the latitude (some 1e-12 of the strips near the equator).
      ASSERT_GT(withOwn, 0.0) << lon << " " << lat << " " << b;
      EXPECT_NEAR(withShared, withOwn, 1e-12 / std::cos(lat * std::numbers::pi / 180.0) * withOwn)
          << lon << " " << lat << " " << b;
    }
  }
}

TEST(StripSolids, RunsOfSquaresGiveTheBitsOfOneByOne) {
  const Fixture f;
  int runs = 0;
  for (auto [lon, lat] : f.cells) {
    const CellWindow cell = f.squares.Windows().Window(lon, lat);
    const NodeWindow& w = cell.squares;
    for (double b : kLevels) {
      SCOPED_TRACE(testing::Message() << lon << " " << lat << " " << b);
      // The rows along the south and north edges: their squares between the corners at once.
      for (std::int64_t iy : {w.iy0, w.iy1 - 1}) {
        const SquareClipper clipper = f.squares.Clipper(cell, &f.solids);
        ASSERT_NE(f.solids.Solids(iy == w.iy0 ? kSouthSide : kNorthSide, iy), nullptr);
        const std::vector<float> south = RowNodes(iy, w.ix0, w.ix1), north = RowNodes(iy + 1, w.ix0, w.ix1);
        const std::int64_t first = cell.whole.ix0, n = cell.whole.ix1 - cell.whole.ix0;
        const std::size_t offset = static_cast<std::size_t>(first - w.ix0);
        double run = 0.0, one = 0.0;
        clipper.AddRun(first, n, iy, south.data() + offset, north.data() + offset, b, run);
        for (std::int64_t ix = first; ix < first + n; ++ix) {
          const std::size_t k = static_cast<std::size_t>(ix - w.ix0);
          clipper.AddVolume(ix, iy, {south[k], north[k], south[k + 1], north[k + 1]}, b, one);
        }
        EXPECT_EQ(Bits(run), Bits(one)) << run << " " << one;
        ++runs;
      }
      // The squares along the west and east edges, computed ahead for runs of rows.
      const SquareClipper ahead = f.squares.Clipper(cell, &f.solids),
                          alone = f.squares.Clipper(cell, &f.solids);
      for (int side : {kWestSide, kEastSide}) ASSERT_GE(ahead.EdgeColumn(side), -1);
      double sums[2][2] = {};  // [side][ahead, alone]
      for (std::int64_t iy0 = cell.whole.iy0; iy0 < cell.whole.iy1; iy0 += SquareClipper::kEdgeRun) {
        const int rows =
            static_cast<int>(std::min<std::int64_t>(SquareClipper::kEdgeRun, cell.whole.iy1 - iy0));
        SquareClipper::EdgeNodes nodes;
        for (int side : {kWestSide, kEastSide}) {
          const std::int64_t ix = ahead.EdgeColumn(side);
          for (int r = 0; r < rows; ++r) {
            nodes[side][0][r] = Node(ix, iy0 + r);
            nodes[side][1][r] = Node(ix, iy0 + r + 1);
            nodes[side][2][r] = Node(ix + 1, iy0 + r);
            nodes[side][3][r] = Node(ix + 1, iy0 + r + 1);
          }
        }
        ahead.PrepareEdgeSquares(iy0, rows, nodes, b);
        for (int side : {kWestSide, kEastSide}) {
          const std::int64_t ix = ahead.EdgeColumn(side);
          for (int r = 0; r < rows; ++r) {
            const SquareClipper::SquareNodes n{nodes[side][0][r], nodes[side][1][r], nodes[side][2][r],
                                               nodes[side][3][r]};
            ahead.AddVolume(ix, iy0 + r, n, b, sums[side][0]);
            alone.AddVolume(ix, iy0 + r, n, b, sums[side][1]);
          }
        }
      }
      for (int side : {kWestSide, kEastSide}) EXPECT_EQ(Bits(sums[side][0]), Bits(sums[side][1])) << side;
    }
  }
  EXPECT_EQ(runs, 32);
}

}  // namespace
}  // namespace crustdens
