// The grid model's answers to inputs that used to give NaN, infinite limits or stale nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/Messages.h"
#include "grid/GridStatistics.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

// Seven nodes of 0.3: n*q - s*s rounds to -8.9e-16, whose square root would be NaN.
TEST(NodeStatistics, EqualValuesGiveZeroSpreadNotNaN) {
  NodeStatistics stats;
  for (int i = 0; i < 7; ++i) stats.Add(0.3);
  ASSERT_LT(stats.n * stats.q - stats.s * stats.s, 0.0);
  double mean = 0.0, stddev = 1.0;
  stats.Finish(mean, stddev);
  EXPECT_EQ(stddev, 0.0);
  EXPECT_DOUBLE_EQ(mean, 0.3);
}

TEST(HeaderIsSound, DeclinesSpacingsWhoseLimitsOverflow) {
  std::vector<std::string> texts;
  GridImport grid([&](std::string_view t) { texts.emplace_back(t); });
  grid.nx = 5;
  grid.ny = 5;
  grid.xmin = 0;
  grid.ymin = 0;
  grid.dx = 1e308;
  grid.dy = 1;
  EXPECT_FALSE(grid.HeaderIsSound("big.asc", GeometryFrom::Spacing));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("big.asc"), std::string::npos);
  EXPECT_NE(texts[0].find("limits"), std::string::npos);
}

}  // namespace
}  // namespace crustdens
