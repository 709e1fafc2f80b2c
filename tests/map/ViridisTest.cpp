// The embedded viridis table against GMT's copy of it, entry by entry.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "map/Viridis.h"

namespace crustdens {
namespace {

// Colours of a GMT palette: each slice's start colour, then the last slice's end colour.
std::vector<Rgb8> ReadPaletteStops(const std::string& path) {
  std::ifstream in(path);
  std::vector<Rgb8> stops;
  std::string line, lastEnd;
  auto parse = [](const std::string& rgb) {
    // The two chars take up the separators: "68/1/84" gives r 68, g 1 and b 84.
    int r = -1, g = -1, b = -1;
    char s1 = 0, s2 = 0;
    std::istringstream(rgb) >> r >> s1 >> g >> s2 >> b;
    return Rgb8{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string z0, c0, z1, c1;
    // Lines with fewer than four fields are no slices and are passed over, such as a palette's
    // background line with a letter and one colour.
    if (!(fields >> z0 >> c0 >> z1 >> c1)) continue;
    stops.push_back(parse(c0));
    // Overwritten by each slice, so the last one's end remains after the loop; two slices give
    // three stops.
    lastEnd = c1;
  }
  if (!lastEnd.empty()) stops.push_back(parse(lastEnd));
  return stops;
}

TEST(Viridis, MatchesGmtPalette) {
  const std::string sharedir = CRUSTDENS_GMT_SHAREDIR;
  const std::string path = sharedir + "/cpt/matplotlib/viridis.cpt";
  // Without GMT there is nothing to compare with, so the test is skipped and does not fail.
  if (sharedir.empty() || !std::ifstream(path)) GTEST_SKIP() << "GMT's viridis.cpt not found (install gmt)";
  const std::vector<Rgb8> stops = ReadPaletteStops(path);
  // Has to be an ASSERT, because the loop indexes stops up to kViridisSize.
  ASSERT_EQ(stops.size(), static_cast<std::size_t>(kViridisSize));
  for (int i = 0; i < kViridisSize; ++i) {
    EXPECT_EQ(ViridisTable()[i].r, stops[i].r) << "entry " << i;
    EXPECT_EQ(ViridisTable()[i].g, stops[i].g) << "entry " << i;
    EXPECT_EQ(ViridisTable()[i].b, stops[i].b) << "entry " << i;
  }
}

TEST(Viridis, EndsAreTheKnownColours) {
  // The published end points, 0.267004 0.004874 0.329415 and 0.993248 0.906157 0.143936.
  const Rgb8 first = ViridisTable().front();
  const Rgb8 last = ViridisTable().back();
  // The bytes are the published fractions times 255, rounded to nearest: 0.143936 gives 36.70 and
  // so 37, where truncation would give 36.
  EXPECT_EQ((std::vector<int>{first.r, first.g, first.b}), (std::vector<int>{68, 1, 84}));
  EXPECT_EQ((std::vector<int>{last.r, last.g, last.b}), (std::vector<int>{253, 231, 37}));
}

}  // namespace
}  // namespace crustdens
