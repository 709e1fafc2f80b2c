// The region's inside test at its edges, across the dateline and in 0..360 form, and its parsing.
#include <gtest/gtest.h>

#include "density/RunRegion.h"

namespace crustdens {
namespace {

TEST(RunRegion, InsideTestAtTheEdges) {
  struct Case {
    RegionBox box;
    double lon, lat;
    bool inside;
  } cases[] = {
      {{-10, 30, 35, 60}, -10, 35, true},  // corners included
      {{-10, 30, 35, 60}, 30, 60, true},
      {{-10, 30, 35, 60}, 30.5, 45, false},
      {{-10, 30, 35, 60}, 10, 34.5, false},
      {{-10, 30, 35, 60}, 350, 45, true},  // a centre given in 0..360 form
      {{170, -170, -10, 10}, 179.5, 0, true},
      {{170, -170, -10, 10}, -179.5, 0, true},
      {{170, -170, -10, 10}, -170, 0, true},
      {{170, -170, -10, 10}, -169.5, 0, false},
      {{170, -170, -10, 10}, 0, 0, false},
      {{170, 190, -10, 10}, -170.5, 0, true},
      {{170, 190, -10, 10}, 169.5, 0, false},
      {{0, 360, -90, 90}, -179.5, -89.5, true},
      {{-180, 180, -90, 90}, 180, 90, true},
      {{5, 5, 0, 0}, 5, 0, true},  // a single point
      {{5, 5, 0, 0}, 5.5, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.box.Contains(c.lon, c.lat), c.inside) << RegionText(c.box) << " " << c.lon << " " << c.lat;
  }
}

TEST(RunRegion, Parsing) {
  const ParsedRegion box = ParseRegion("-10/30.5/35/6e1");
  ASSERT_TRUE(box.region) << box.why;
  EXPECT_EQ(box.region->kind, RegionKind::Box);
  EXPECT_EQ(box.region->box.east, 30.5);
  EXPECT_EQ(box.region->box.north, 60.0);
  EXPECT_EQ(ParseRegion("grid").region->kind, RegionKind::Grid);
  for (const char* bad : {"", "grid2", "1/2/3", "1/2/3/4/5", "1//3/4", "a/2/3/4", "0/10/5/-5", "0/10/-91/0",
                          "0/10/0/90.5", "0/361/0/1", "nan/1/0/1", "0/1/0/inf", "-400/0/0/1"}) {
    const ParsedRegion parsed = ParseRegion(bad);
    EXPECT_FALSE(parsed.region) << bad;
    EXPECT_FALSE(parsed.why.empty()) << bad;
  }
}

}  // namespace
}  // namespace crustdens
