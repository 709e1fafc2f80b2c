// The vector loop of the block statistics of doubles against the generic loop it stands in for:
// the same lanes and the same additions, so every sum, count and extreme equal to the last bit,
// for blocks with blanks, NaN, infinities and tails of every length; and the nodes of those doubles.
// The oracle's blank is literal: the blank value, or a double whose float is not finite.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "grid/GridStatistics.h"
#include "grid/kernels/BlockStatistics.h"
#include "grid/kernels/DoubleNodes.h"

namespace crustdens {
namespace {

bool LiteralDoubleIsBlank(double v, double blank) {
  return v == blank || !std::isfinite(static_cast<float>(v));
}

// Doubles about the largest float: those below the midpoint to the next power of two round to
// FLT_MAX, the midpoint and beyond to infinity.
const double kFloatMidpoint = static_cast<double>(FLT_MAX) + 0x1p103;
const std::vector<double> kFloatEdges = {FLT_MAX,
                                         -static_cast<double>(FLT_MAX),
                                         std::nextafter(kFloatMidpoint, 0.0),
                                         -std::nextafter(kFloatMidpoint, 0.0),
                                         kFloatMidpoint,
                                         -kFloatMidpoint,
                                         1e300,
                                         -1e300,
                                         HUGE_VAL,
                                         -HUGE_VAL};

TEST(BlockStatistics, DoublesLoopGivesTheGenericSumsBitForBit) {
  constexpr double kBlank = 1.70141e38;
  std::mt19937 random(1216);
  std::uniform_real_distribution<double> height(-11000.0, 9000.0);
  for (std::size_t n : {0, 1, 3, 4, 5, 7, 8, 1001, 65539}) {
    SCOPED_TRACE(n);
    std::vector<double> raw(n);
    for (std::size_t k = 0; k < n; ++k) {
      raw[k] = k % 13 == 0 ? kBlank : height(random);
      if (k % 101 == 7) raw[k] = std::numeric_limits<double>::quiet_NaN();
      if (k % 211 == 9) raw[k] = -HUGE_VAL;
      if (k % 17 == 5) raw[k] = kFloatEdges[(k / 17) % kFloatEdges.size()];
    }
    // Two blocks into one, as a reader adds them.
    BlockStatistics generic, vector;
    for (int twice = 0; twice < 2; ++twice) {
      generic.Add(
          raw.data(), n, [](double v) { return v; },
          [](double v) { return LiteralDoubleIsBlank(v, kBlank); });
      vector.AddDoubles(raw.data(), n, kBlank);
    }
    EXPECT_EQ(generic.Blanks(), vector.Blanks());
    NodeStatistics a, b;
    double aLo = HUGE_VAL, aHi = -HUGE_VAL, bLo = HUGE_VAL, bHi = -HUGE_VAL;
    generic.MergeInto(a, aLo, aHi);
    vector.MergeInto(b, bLo, bHi);
    for (auto [x, y] : {std::pair{a.n, b.n}, {a.s, b.s}, {a.q, b.q}, {aLo, bLo}, {aHi, bHi}}) {
      EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " against " << y;
    }
  }
}

TEST(DoublesToNodes, VectorLoopGivesThePlainNodes) {
  constexpr double kBlank = 1.70141e38;
  std::vector<double> raw = {kBlank,
                             1.0 / 3.0,
                             -8848.123456789,
                             kBlank,
                             1e39,
                             -1e39,
                             std::numeric_limits<double>::quiet_NaN(),
                             0.1,
                             kBlank,
                             7.0,
                             -0.0};
  raw.insert(raw.end(), kFloatEdges.begin(), kFloatEdges.end());
  for (std::size_t n = 0; n <= raw.size(); ++n) {
    std::vector<float> nodes(n);
    DoublesToNodes(raw.data(), n, kBlank, nodes.data());
    for (std::size_t k = 0; k < n; ++k) {
      const float plain = LiteralDoubleIsBlank(raw[k], kBlank) ? kBlankNode : static_cast<float>(raw[k]);
      EXPECT_EQ(std::memcmp(&nodes[k], &plain, sizeof plain), 0) << n << ", " << k;
    }
  }
}

}  // namespace
}  // namespace crustdens
