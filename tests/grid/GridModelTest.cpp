// The grid model: memory policy, geometry completion, statistics and LoadGrid's fall-through.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MessageLog.h"
#include "base/Messages.h"
#include "grid/GridStatistics.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

using test::MessageLog;

TEST(AllocateNodes, MemoryExactlyEqualToTheNodesPasses) {
  MessageLog messages;
  GridImport grid(messages.Sink());
  grid.nx = 3;
  grid.ny = 5;
  grid.formatCode = kFormatSurfer7;
  ASSERT_TRUE(grid.AllocateNodes());
  EXPECT_TRUE(grid.inMemory);
  // The first index of data is the column and the second the row, so with nx 3 and ny 5 this is
  // the last node of the last column. Node takes its indices in the same order and must reach the
  // same element.
  grid.data[2][4] = 7.5f;
  EXPECT_EQ(grid.Node(2, 4), 7.5f);
  EXPECT_TRUE(messages.texts.empty());
}

TEST(DeriveGeometry, FromLimitsAndFromSpacing) {
  GridImport grid;
  grid.nx = 5;
  grid.ny = 3;
  grid.xmin = -10;
  grid.xmax = 10;
  grid.ymin = 0;
  grid.ymax = 1;
  grid.zmin = -2;
  grid.zmax = 3;
  // Spacing is the range divided by the intervals, which are one fewer than the nodes: 20 / (5 -
  // 1) = 5 along x and 1 / (3 - 1) = 0.5 along y.
  ASSERT_TRUE(grid.DeriveFromLimits());
  EXPECT_EQ(grid.dx, 5.0);
  EXPECT_EQ(grid.dy, 0.5);
  EXPECT_EQ(grid.xrange, 20.0);
  EXPECT_EQ(grid.zrange, 5.0);

  // The same grid goes on with nx 5 and ny 3, so the limits left from above must be replaced: xmax
  // becomes 1 + 4 * 0.25 = 2 and ymax -1 + 2 * 2 = 3.
  grid.xmin = 1;
  grid.dx = 0.25;
  grid.ymin = -1;
  grid.dy = 2;
  ASSERT_TRUE(grid.DeriveFromSpacing());
  EXPECT_EQ(grid.xmax, 2.0);
  EXPECT_EQ(grid.ymax, 3.0);
}

TEST(HeaderIsSound, DeclinesHeadersThatCannotBeAGrid) {
  // Rows marked Limits leave dx at 0 and rows marked Spacing leave xmax at 0, since the check must
  // judge by the values that from selects. The overflowing row would end at 1e308 + 2 * 1e308,
  // while its sound neighbour ends at -1e308 + 2 * 5e307 = 0.
  struct Case {
    std::uint32_t nx, ny;
    double xmin, xmax, dx;
    GeometryFrom from;
    bool sound;
  } cases[] = {
      {2, 2, 0, 1, 0, GeometryFrom::Limits, true},
      {1, 5, 0, 1, 0, GeometryFrom::Limits, false},
      {5, 0, 0, 1, 0, GeometryFrom::Limits, false},
      {5, 5, 1, 1, 0, GeometryFrom::Limits, false},            // zero spacing
      {5, 5, 2, 1, 0, GeometryFrom::Limits, false},            // negative spacing
      {0xFFFFFFFFu, 5, 0, 1, 0, GeometryFrom::Limits, false},  // a widened -1
      {5, 5, 0, 0, 0.5, GeometryFrom::Spacing, true},
      {5, 5, 0, 0, -0.5, GeometryFrom::Spacing, false},
      {5, 5, 0, 0, 1.0 / 0.0, GeometryFrom::Spacing, false},
      {3, 5, 1e308, 0, 1e308, GeometryFrom::Spacing, false},  // last column beyond DBL_MAX
      {3, 5, -1e308, 0, 5e307, GeometryFrom::Spacing, true},
  };
  for (const Case& c : cases) {
    MessageLog messages;
    GridImport grid(messages.Sink());
    grid.nx = c.nx;
    grid.ny = c.ny;
    grid.xmin = c.xmin;
    grid.xmax = c.xmax;
    // Limits and spacing of y are sound under either kind of geometry, so a refusal can come only
    // from the node counts or the x values.
    grid.ymin = 0;
    grid.ymax = 1;
    grid.dx = c.dx;
    grid.dy = 1;
    EXPECT_EQ(grid.HeaderIsSound("f.grd", c.from), c.sound) << c.nx << " " << c.xmin << " " << c.dx;
    EXPECT_EQ(messages.texts.size(), c.sound ? 0u : 1u);
    if (!c.sound) {
      EXPECT_NE(messages.texts[0].find("f.grd"), std::string::npos);
    }
  }
}

// No node keeps the previous values (grid-info shows them as undefined); one node is its own mean
// with a deviation of 0; more give the sample standard deviation.
TEST(NodeStatistics, NoNodeKeepsThePreviousValuesOneNodeIsItsOwnMean) {
  // Both variables are carried through the three Finish calls, so the deviation of 1 that the
  // empty statistics leave alone must then be replaced by 0 for the single node.
  double mean = 0.0, stddev = 1.0;
  NodeStatistics none;
  none.Finish(mean, stddev);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(stddev, 1.0);
  NodeStatistics one;
  one.Add(5.0);
  one.Finish(mean, stddev);
  EXPECT_EQ(mean, 5.0);
  EXPECT_EQ(stddev, 0.0);
  NodeStatistics three;
  // The squared deviations from the mean 3 are 4, 1 and 9; their sum 14 divided by n - 1 = 2 gives
  // the variance 7.
  for (double v : {1.0, 2.0, 6.0}) three.Add(v);
  three.Finish(mean, stddev);
  EXPECT_DOUBLE_EQ(mean, 3.0);
  EXPECT_DOUBLE_EQ(stddev, std::sqrt(7.0));
}

TEST(LoadGrid, AFileNoReaderTakesLeavesFormatNone) {
  const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/not_a_grid.txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("hello\n", f);
  // Closing flushes the buffered text, so LoadGrid finds the whole line on disk.
  std::fclose(f);
  GridImport grid;
  EXPECT_FALSE(grid.LoadGrid(path));
  EXPECT_EQ(grid.formatCode, kFormatNone);
  EXPECT_FALSE(grid.inMemory);
}

}  // namespace
}  // namespace crustdens
