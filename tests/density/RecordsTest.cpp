// Line normalisation, number conversion and the two record parsers.
#include <gtest/gtest.h>

#include <string>

#include "base/NumberText.h"
#include "density/Records.h"

namespace crustdens {
namespace {

// Input lines go through two steps: NormaliseLine reduces the text to fields parted by single
// spaces, then a record parser turns the fields into numbers. Both steps take the decimal
// separator and must be given the same one, since it decides whether a comma parts fields or
// belongs to a number. The tables cover each step and ParseNumber alone, then the steps chained,
// and the last test checks the order of the stored values.
TEST(NormaliseLine, Cases) {
  struct Case {
    const char* text;
    char separator;
    const char* expected;
  } cases[] = {
      {"0.5,89.5;1000\t1000", '.', "0.5 89.5 1000 1000"},
      {"  1  \t; 2 ;\t3  ", '.', "1 2 3"},
      {"2,5", '.', "2 5"},
      {"2,5", ',', "2,5"},
      {"0,5;89,5\t1,0", ',', "0,5 89,5 1,0"},
      {"1 2\r\n", '.', "1 2"},
      {"\x01 7 \x02", '.', "7"},
      {"7 \x02 8", '.', "7 \x02 8"},  // a control character inside the text stays
      {"", '.', ""},
      {" \t;, ", '.', ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormaliseLine(c.text, c.separator), c.expected) << '"' << c.text << '"';
  }
}

// The whole text must be one finite decimal number: 5abc and 1e fail instead of yielding a prefix,
// and 1e999 fails because it overflows a double.
TEST(ParseNumber, AcceptsTheLocaleNotationOnly) {
  struct Case {
    const char* text;
    char separator;
    bool ok;
    double value;
  } cases[] = {
      {"-3.5E3", '.', true, -3500.0}, {"1.5e+3", '.', true, 1500.0}, {"+7", '.', true, 7.0},
      {"-0.25", '.', true, -0.25},    {"0,5", ',', true, 0.5},       {"12", ',', true, 12.0},
      {"0.5", ',', false, 0},         {"0,5", '.', false, 0},        {"", '.', false, 0},
      {"abc", '.', false, 0},         {"5abc", '.', false, 0},       {"1e", '.', false, 0},
      {"nan", '.', false, 0},         {"inf", '.', false, 0},        {"1e999", '.', false, 0},
      {"0x10", '.', false, 0},        {"+-1", '.', false, 0},        {"+", '.', false, 0},
      {"1 000", '.', false, 0},       {"--1", '.', false, 0},
  };
  for (const Case& c : cases) {
    // No row expects -99, so a success that stored nothing would fail the comparison below.
    double value = -99.0;
    EXPECT_EQ(ParseNumber(c.text, c.separator, value), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ParseLines, Cases) {
  // Longitude, latitude and ten boundaries. A density line needs only eleven fields, so this text
  // satisfies both parsers.
  const std::string twelve = "0.5 89.5 0 -100 -200 -300 -400 -500 -600 -700 -800 -900";
  struct Case {
    std::string line;
    char separator;
    bool boundaryOk;
    bool densityOk;
    // The first field after the position, which lands in bound[0] or rho[0] depending on the
    // parser.
    double lon, lat, third;
  } cases[] = {
      {twelve, '.', true, true, 0.5, 89.5, 0.0},
      {"0.5,89.5;0\t-100 -200 -300 -400 -500 -600 -700 -800 -900", '.', true, true, 0.5, 89.5, 0.0},
      {"  0.5  \t; 89.5 0 -100 -200 -300 -400 -500 -600 -700 -800 -900  ", '.', true, true, 0.5, 89.5, 0.0},
      {"0,5 89,5 0 -100 -200 -300 -400 -500 -600 -700 -800 -900", ',', true, true, 0.5, 89.5, 0.0},
      {twelve, ',', false, false, 0, 0, 0},  // "0.5" is not a number under a comma locale
      {"0.5 89.5 1 2 3 4 5 6 7 8 9", '.', false, true, 0.5, 89.5, 1.0},        // 11 fields
      {twelve + " extra", '.', true, true, 0.5, 89.5, 0.0},                    // 13th ignored
      {"0.5 89.5 1 2 3 4 5 6 7 8 9 junk", '.', false, true, 0.5, 89.5, 1.0},   // 12th ignored by densities
      {"-0.5 1,5 -3.5E3 0 0 0 0 0 0 0 0 0", '.', true, true, -0.5, 1.0, 5.0},  // "1,5" is two fields
      {"LON LAT Top_Water Bot_Water Ice Up_sed Mid_sed Low_sed Up_crust Mid_crust Moho UnderMoho", '.', false,
       false, 0, 0, 0},
      {"", '.', false, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string normalised = NormaliseLine(c.line, c.separator);
    BoundaryRecord b;
    DensityRecord d;
    EXPECT_EQ(ParseBoundaryLine(normalised, c.separator, b), c.boundaryOk) << c.line;
    EXPECT_EQ(ParseDensityLine(normalised, c.separator, d), c.densityOk) << c.line;
    // Values are compared only for accepted lines; what a refused line leaves in the record is not
    // tested.
    if (c.boundaryOk) {
      EXPECT_EQ(b.lon, c.lon);
      EXPECT_EQ(b.lat, c.lat);
      EXPECT_EQ(b.bound[0], c.third);
    }
    if (c.densityOk) {
      EXPECT_EQ(d.lon, c.lon);
      EXPECT_EQ(d.lat, c.lat);
      EXPECT_EQ(d.rho[0], c.third);
    }
  }
}

TEST(ParseLines, EveryFieldLandsInItsLayer) {
  BoundaryRecord b;
  ASSERT_TRUE(ParseBoundaryLine("1 2 10 9 8 7 6 5 4 3 2 1", '.', b));
  // The boundaries count down from 10 to 1, so each slot expects a different value and a shifted
  // or swapped field shows up.
  for (int k = 0; k < kBoundaryCount; ++k) EXPECT_EQ(b.bound[k], 10.0 - k);
  DensityRecord d;
  ASSERT_TRUE(ParseDensityLine("1 2 1.02 0.92 2.1 2.2 2.3 2.7 2.8 2.9 3.3", '.', d));
  EXPECT_EQ(d.rho[kWater], 1.02);
  EXPECT_EQ(d.rho[kIce], 0.92);
  EXPECT_EQ(d.rho[kUnderMoho], 3.3);
  EXPECT_EQ(d.rho[kLowerCrust], 2.9);
}

}  // namespace
}  // namespace crustdens
