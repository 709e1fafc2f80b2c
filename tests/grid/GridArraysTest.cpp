// The grid handed over as arrays: every layout of the caller's matrix (rows from the south or the
// north, columns from the west or the east, row- or column-major, float or double) gives the grid
// a reader makes of the same nodes; blanks and unusable coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "MessageLog.h"
#include "grid/model/GridArrays.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

using test::MessageLog;

// Feeds LoadGridArrays with matrices described by pointers, strides and coordinate arrays, then
// inspects the GridImport it fills. The first test loads a file as reference, has CallerGrid
// unpack it in each of the eight orders and compares the results with ExpectSameGrid. The others
// build small matrices by hand, so the expected nodes, statistics and messages can be worked out
// on paper. Whatever the caller's order, Node takes the column counted from the west and the row
// counted from the south.
const std::string kHill = std::string(CRUSTDENS_TEST_DATA) + "/run/hill_surfer6.grd";

// A caller's copy of a loaded grid: values[row][column] with rows and columns in the order asked
// for, stored row-major or column-major.
struct CallerGrid {
  std::vector<double> values, x, y;
  // Points into the three vectors above, so it is valid only while this object lives and they are
  // not resized; a copy would still point at the original's vectors.
  GridArrays arrays;

  CallerGrid(const GridImport& grid, bool northUp, bool eastFirst, bool columnMajor) {
    for (std::uint32_t i = 0; i < grid.nx; ++i) x.push_back(grid.xmin + i * grid.dx);
    for (std::uint32_t i = 0; i < grid.ny; ++i) y.push_back(grid.ymin + i * grid.dy);
    // xmin + (nx - 1) * dx may round to something other than xmax, and the limits are compared
    // exactly later. This has to come before the reversals, after which back() is the other end.
    x.back() = grid.xmax;
    y.back() = grid.ymax;
    if (eastFirst) std::reverse(x.begin(), x.end());
    if (northUp) std::reverse(y.begin(), y.end());
    const std::size_t nx = grid.nx, ny = grid.ny;
    values.resize(nx * ny);
    // Strides count elements, not bytes. With 2 rows of 3 columns, row 1, column 0 lands at index
    // 3 row-major (strides 3 and 1) and at index 1 column-major (strides 1 and 2).
    const std::int64_t rowStride = columnMajor ? 1 : static_cast<std::int64_t>(nx);
    const std::int64_t columnStride = columnMajor ? static_cast<std::int64_t>(ny) : 1;
    for (std::size_t r = 0; r < ny; ++r) {
      for (std::size_t c = 0; c < nx; ++c) {
        const std::size_t ix = eastFirst ? nx - 1 - c : c;
        const std::size_t iy = northUp ? ny - 1 - r : r;
        values[r * rowStride + c * columnStride] =
            grid.Node(static_cast<std::uint32_t>(ix), static_cast<std::uint32_t>(iy));
      }
    }
    arrays.values = NodeMatrix<double>{values.data(), rowStride, columnStride};
    arrays.x = x.data();
    arrays.nx = nx;
    arrays.y = y.data();
    arrays.ny = ny;
  }
};

// The sizes are asserted first because the loops index b with a's ranges. The mean is left to the
// caller.
void ExpectSameGrid(const GridImport& a, const GridImport& b) {
  ASSERT_EQ(a.nx, b.nx);
  ASSERT_EQ(a.ny, b.ny);
  EXPECT_EQ(a.xmin, b.xmin);
  EXPECT_EQ(a.xmax, b.xmax);
  EXPECT_EQ(a.ymin, b.ymin);
  EXPECT_EQ(a.ymax, b.ymax);
  EXPECT_EQ(a.dx, b.dx);
  EXPECT_EQ(a.dy, b.dy);
  EXPECT_EQ(a.zmin, b.zmin);
  EXPECT_EQ(a.zmax, b.zmax);
  EXPECT_EQ(a.blankCount, b.blankCount);
  for (std::uint32_t ix = 0; ix < a.nx; ++ix) {
    for (std::uint32_t iy = 0; iy < a.ny; ++iy) ASSERT_EQ(a.Node(ix, iy), b.Node(ix, iy)) << ix << ", " << iy;
  }
}

TEST(GridArrays, EveryLayoutGivesTheGridOfTheFile) {
  GridImport file;
  ASSERT_TRUE(file.LoadGrid(kHill));
  for (const bool northUp : {false, true}) {
    for (const bool eastFirst : {false, true}) {
      for (const bool columnMajor : {false, true}) {
        SCOPED_TRACE(testing::Message() << "north up " << northUp << ", east first " << eastFirst
                                        << ", column-major " << columnMajor);
        CallerGrid caller(file, northUp, eastFirst, columnMajor);
        MessageLog messages;
        GridImport grid(messages.Sink());
        ASSERT_TRUE(LoadGridArrays(grid, caller.arrays));
        EXPECT_TRUE(messages.texts.empty());
        EXPECT_EQ(grid.formatCode, kFormatArrays);
        EXPECT_TRUE(grid.inMemory);
        ExpectSameGrid(grid, file);
        // A floating-point sum can round differently when the nodes are added in another order,
        // hence a relative tolerance.
        EXPECT_NEAR(grid.zmean, file.zmean, 1e-9 * std::fabs(file.zmean));
      }
    }
  }
}

TEST(GridArrays, FloatNodesAndBlanks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> values = {1.0f, 2.0f, nan, 4.0f, 1.70141e38f, 6.0f};  // 2 rows of 3
  const std::vector<double> x = {0.0, 0.5, 1.0};
  const std::vector<double> y = {10.0, 9.0};
  GridArrays arrays{NodeMatrix<float>{values.data(), 3, 1}, x.data(), 3, y.data(), 2};
  GridImport grid;
  ASSERT_TRUE(LoadGridArrays(grid, arrays));
  EXPECT_EQ(grid.blankCount, 2u);
  EXPECT_EQ(grid.Node(0, 1), 1.0f);  // the first row is the northern one
  EXPECT_EQ(grid.Node(2, 0), 6.0f);
  EXPECT_EQ(grid.Node(2, 1), kBlankNode);
  EXPECT_EQ(grid.Node(1, 0), kBlankNode);
  EXPECT_EQ(grid.zmin, 1.0);
  EXPECT_EQ(grid.zmax, 6.0);
  // Blanks count in neither the sum nor the divisor: 13 / 4 = 3.25, not 13 / 6.
  EXPECT_DOUBLE_EQ(grid.zmean, (1.0 + 2.0 + 4.0 + 6.0) / 4.0);
  EXPECT_EQ(grid.ymin, 9.0);
  // The spacing is positive although y runs down from 10 to 9.
  EXPECT_EQ(grid.dy, 1.0);
}

TEST(GridArrays, UnusableCoordinatesAreRefusedWithAMessage) {
  // Enough for the largest case, 4 x 3 nodes; a bigger case needs more values here.
  const std::vector<double> values(12, 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> x, y;
    // Null marks the case that must load; otherwise a part of the expected message.
    const char* says;
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, {0, 1, 2}, nullptr},
      {{0, 1, 2.5, 3}, {0, 1, 2}, "x coordinates are not equally spaced"},
      {{0, 1, 2, 3}, {0, nan, 2}, "y coordinate 1 is not a finite number"},
      {{0, 0, 0, 0}, {0, 1, 2}, "x coordinates do not change"},
      {{0}, {0, 1, 2}, "x has 1 coordinates"},
  };
  for (const Case& c : cases) {
    GridArrays arrays{NodeMatrix<double>{values.data(), static_cast<std::int64_t>(c.x.size()), 1}, c.x.data(),
                      c.x.size(), c.y.data(), c.y.size()};
    MessageLog messages;
    GridImport grid(messages.Sink());
    EXPECT_EQ(LoadGridArrays(grid, arrays), c.says == nullptr);
    if (!c.says) continue;
    // Asserted, since texts[0] is read next.
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(c.says), std::string::npos) << messages.texts[0];
    EXPECT_FALSE(grid.inMemory);
  }
}

TEST(GridArrays, CoordinatesStoredAsFloatsStillMakeARegularGrid) {
  std::vector<double> x, y = {0.0, 1.0};
  for (int i = 0; i <= 1440; ++i) x.push_back(static_cast<float>(-180.0 + i * 0.25));
  const std::vector<double> values(x.size() * 2, 1.0);
  GridArrays arrays{NodeMatrix<double>{values.data(), static_cast<std::int64_t>(x.size()), 1}, x.data(),
                    x.size(), y.data(), 2};
  GridImport grid;
  ASSERT_TRUE(LoadGridArrays(grid, arrays));
  // 1441 coordinates make 1440 steps over 360 degrees, and 360 / 1440 is exactly 0.25 in binary,
  // so equality can be asked for.
  EXPECT_EQ(grid.dx, 0.25);
}

}  // namespace
}  // namespace crustdens
