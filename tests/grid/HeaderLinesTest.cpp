// Header line splitting and the two header line parsers of the text grids.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "grid/source/HeaderLines.h"

namespace crustdens {
namespace {

TEST(SplitHeaderLine, PiecesAreSeparatedByRunsOfBlanks) {
  // count covers all pieces of a line, also those after the second: "1 2 3 4" gives 4 although two
  // are compared. Pieces that a line lacks are expected to be empty.
  struct Case {
    const char* line;
    int count;
    const char* first;
    const char* second;
  } cases[] = {
      {"ncols 10\n", 2, "ncols", "10"},
      {"ncols        10\n", 2, "ncols", "10"},
      {"ncols\t10\r\n", 2, "ncols", "10"},
      {"  \t ncols \t 10  \t\n", 2, "ncols", "10"},
      {"DSAA\r\n", 1, "DSAA", ""},
      {"1 2 3 4", 4, "1", "2"},
      {"\n", 0, "", ""},
      {"", 0, "", ""},
      {"a\rb\n", 1, "a\rb", ""},  // a carriage return inside the line is text
  };
  for (const Case& c : cases) {
    const HeaderPieces pieces = SplitHeaderLine(c.line);
    EXPECT_EQ(pieces.count, c.count) << '"' << c.line << '"';
    EXPECT_EQ(pieces.first, c.first) << '"' << c.line << '"';
    EXPECT_EQ(pieces.second, c.second) << '"' << c.line << '"';
  }
}

TEST(ParseNumberPairLine, Cases) {
  // a and b of a refused line are placeholders that the loop does not compare. Text after the
  // second number is ignored, which lets padded and annotated lines pass.
  struct Case {
    const char* line;
    bool ok;
    double a, b;
  } cases[] = {
      {"3 4\n", true, 3, 4},
      {"-179.5 179.5\r\n", true, -179.5, 179.5},
      {"      222       182\n", true, 222, 182},
      {"0.000000E+00  1105000.000000\n", true, 0, 1105000},
      {"0 3                             \n", true, 0, 3},
      {"1 2 junk\n", true, 1, 2},
      {"1\n", false, 0, 0},
      {"1 x\n", false, 0, 0},
      {"0,5 1\n", false, 0, 0},  // header numbers use a point whatever the locale
      {"nan 1\n", false, 0, 0},
      {"1 inf\n", false, 0, 0},
  };
  for (const Case& c : cases) {
    // No accepted row expects -1, so an output that the parser forgot to write shows up.
    double a = -1, b = -1;
    EXPECT_EQ(ParseNumberPairLine(c.line, a, b), c.ok) << '"' << c.line << '"';
    if (c.ok) {
      EXPECT_EQ(a, c.a);
      EXPECT_EQ(b, c.b);
    }
  }
}

TEST(ParseKeyValueLine, Cases) {
  // The key comes back in the spelling of the file, "NODATA_value" as well as "nodata_value"; the
  // parser does not fold its case.
  struct Case {
    const char* line;
    bool ok;
    const char* key;
    double value;
  } cases[] = {
      {"ncols 3\n", true, "ncols", 3},
      {"NODATA_value  -9999\n", true, "NODATA_value", -9999},
      {"cellsize\t0.000833333333\r\n", true, "cellsize", 0.000833333333},
      {"xllcorner    -105.560416666684\n", true, "xllcorner", -105.560416666684},
      {"nodata_value -99999.\n", true, "nodata_value", -99999},
      {"ncols\n", false, "", 0},
      {"ncols ten\n", false, "", 0},
      {"cellsize 0,5\n", false, "", 0},
      {"NODATA_value nan\n", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string key = "unchanged";
    double value = -1;
    EXPECT_EQ(ParseKeyValueLine(c.line, key, value), c.ok) << '"' << c.line << '"';
    if (c.ok) {
      EXPECT_EQ(key, c.key);
      // The comparison is exact: the parser must arrive at the same double as the compiler does
      // for these digits.
      EXPECT_EQ(value, c.value);
    } else {
      // The key may be stored only once the number has been accepted as well: "ncols ten" has a
      // usable key but must not hand it over.
      EXPECT_EQ(key, "unchanged");
    }
  }
}

// A whole number outside 32 bits goes to the nearer end of the range, -3 to 0 and 1e30 to
// 4294967295, because converting it directly would be undefined. HeaderIsSound declines 0 rows and
// 4294967295 columns.
TEST(WholeCount, TakesWholeNumbersOnlyAndKeepsOutOfRangeCountsOutOfRange) {
  EXPECT_EQ(WholeCount(3.0), 3u);
  EXPECT_EQ(WholeCount(0.0), 0u);
  EXPECT_EQ(WholeCount(-3.0), 0u);
  EXPECT_EQ(WholeCount(4294967295.0), 4294967295u);
  EXPECT_EQ(WholeCount(1e30), 4294967295u);
  // Wholeness counts before range: -0.5 gives no value rather than 0, and infinity gives none
  // although the finite 1e30 is clamped.
  for (double notWhole : {3.99, 0.5, -0.5, 4.7, std::nan(""), HUGE_VAL}) {
    EXPECT_FALSE(WholeCount(notWhole).has_value()) << notWhole;
  }
}

TEST(LowerCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(LowerCase("NODATA_Value"), "nodata_value");
  EXPECT_EQ(LowerCase("XllCenter1"), "xllcenter1");
  // These two bytes are one UTF-8 letter, a capital with a lower case form; they must pass through
  // untouched.
  EXPECT_EQ(LowerCase("\xc3\x84"), "\xc3\x84");
}

}  // namespace
}  // namespace crustdens
