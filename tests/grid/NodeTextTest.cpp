// The node text engine against the slow literal reader: random node text of every notation and
// layout, read in blocks of many sizes by one to four threads; token counting against a plain
// byte loop; faults with their node and line.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "grid/LiteralTextGrid.h"
#include "grid/source/NodeText.h"

namespace crustdens {
namespace {

using testing::LiteralGrid;
using testing::SameBits;

// Binary mode keeps the separators as given: in text mode Windows would write \n as \r\n, and the
// block boundaries and bytes under test would shift. A file that cannot be opened records a
// failure but the path is still returned, since an ASSERT cannot be used in a function that
// returns a value.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::filesystem::path dir = std::filesystem::path(CRUSTDENS_BINARY_DIR) / "node-text";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr) << path;
  if (f != nullptr) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  return path;
}

// Node text of every notation a grid file may hold, with separators of every kind.
std::string RandomNodeText(std::uint64_t tokens, std::uint64_t seed, double noData) {
  std::mt19937_64 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
  // The pick(12) at the end of the loop relies on there being twelve entries here. The single
  // space stands three times, so it separates about a quarter of the tokens; likewise half of
  // kSigns is the empty sign.
  static const char* const kSeparators[] = {" ",    " ",   " ",    "  ", "\t", "\n",
                                            "\r\n", " \n", "\n\n", "\f", "\v", " \t "};
  static const char* const kSigns[] = {"", "", "-", "+"};
  std::string text;
  for (std::uint64_t i = 0; i < tokens; ++i) {
    // The whole number is scaled by a power of two from 2^-20 to 2^19, which is exact in a double:
    // 3 with pick(40) = 18 gives 3 * 2^-2 = 0.75. The largest value is about 5.2e11, twelve digits
    // before the point.
    const double magnitude = std::ldexp(static_cast<double>(random() % 1000000), pick(40) - 20);
    switch (pick(12)) {
      case 0:
      case 1:
      case 2:
        text += fmt::format("{}{}", kSigns[pick(4)], random() % 10000000u);  // whole, up to 7 digits
        break;
      case 3:
        // Values above 2^53 (9007199254740992) come up here, where not every whole number has a
        // double of its own and the reader has to round.
        text += fmt::format("{}{}", kSigns[pick(4)], random() % 10000000000000000u);  // up to 16 digits
        break;
      case 4:
        text += fmt::format("{}{:.{}f}", kSigns[pick(4)], magnitude, pick(12));
        break;
      case 5:
        text += fmt::format("{}{:.{}e}", kSigns[pick(4)], magnitude, pick(17));
        break;
      case 6:
        text += fmt::format("{}{}", kSigns[pick(4)], static_cast<float>(magnitude));
        break;
      case 7:
        text += fmt::format("{}{:03}", kSigns[pick(4)], pick(1000));  // leading zeros
        break;
      case 8: {
        static const char* const kShapes[] = {".5", "-.25", "5.",     "-0",
                                              "0",  "1E3",  "2.5e-3", "-1.70141e+038"};
        text += kShapes[pick(8)];
        break;
      }
      case 9:
        text += pick(2) == 0 ? "nan" : "NaN";
        break;
      case 10:
        text += fmt::format("{}", noData);
        break;
      default:
        // For a noData of -9999 this gives -9998.9999995 or -9999.000002. Both become -9999 as
        // floats, whose spacing there is about 0.001, so only a comparison in doubles can tell
        // them from noData.
        text +=
            fmt::format("{}", noData + (pick(2) == 0 ? 5e-7 : -2e-6));  // at the edge of the blank interval
        break;
    }
    // A separator follows the last token too, so the text never ends inside a token;
    // ReportsAFileThatEndsEarly has the file without one.
    text += kSeparators[pick(12)];
  }
  return text;
}

// The layout points into values, so values must be declared first, must not be resized, and a
// copied Nodes would still have its layout write to the original's values.
struct Nodes {
  std::vector<float> values;
  NodeLayout layout;
  // Nodes start at -1, so one the reader never writes differs from the oracle unless the oracle
  // holds -1 there. The size is multiplied as std::size_t, so it cannot wrap at 32 bits.
  Nodes(std::uint32_t nx, std::uint32_t ny, bool northFirst)
      : values(std::size_t{nx} * ny, -1.0f), layout{NodeColumns{values.data(), ny}, nx, ny, northFirst} {}
};

// Opens a new reader on each call, so runs with other block sizes or thread counts start again
// from the first byte. The returned fault tests false when the whole grid was read, which is what
// the callers' ASSERT_FALSE relies on.
template <class Rule>
NodeTextFault ReadFile(const std::string& path, Nodes& nodes, const Rule& rule, NodeTally& tally,
                       const NodeTextOptions& options) {
  TextBlockReader reader;
  EXPECT_TRUE(reader.Open(path));
  return ReadNodeText(reader, 1, nodes.layout, rule, tally, options);
}

// Compares with SameBits because == would call two equal NaN nodes different and would let 0 pass
// for -0. Each difference is counted, but only the first five are printed, so a broken run does
// not flood the output.
void ExpectSameNodes(const Nodes& nodes, const LiteralGrid& oracle) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < nodes.values.size(); ++i) {
    if (!SameBits(nodes.values[i], oracle.nodes[i]) && ++differing <= 5) {
      ADD_FAILURE() << "node " << i << ": " << nodes.values[i] << " vs " << oracle.nodes[i];
    }
  }
  EXPECT_EQ(differing, 0u);
}

// The counts must agree exactly, while s and q may differ by rounding. The square root keeps the
// tolerance for s from vanishing when oracle.s is near 0: with s = 0 and q = 1e6 it is 1e-12 *
// 1000 = 1e-9.
void ExpectSameTally(const NodeTally& tally, const LiteralGrid& oracle) {
  EXPECT_EQ(tally.blanks, oracle.blanks);
  EXPECT_EQ(tally.stats.n, oracle.n);
  EXPECT_NEAR(tally.stats.s, oracle.s, 1e-12 * (std::fabs(oracle.s) + std::sqrt(oracle.q)));
  EXPECT_NEAR(tally.stats.q, oracle.q, 1e-12 * oracle.q);
}

TEST(ReadNodeText, EsriMatchesTheLiteralReaderForEveryBlockSizeAndThreadCount) {
  const std::uint32_t nx = 37, ny = 23;
  const double noData = -9999.0;
  const std::string path = WriteFile("random-esri.txt", RandomNodeText(nx * ny, 1, noData));
  LiteralGrid oracle;
  ASSERT_TRUE(testing::ReadLiteralEsri(path, 0, nx, ny, true, noData, oracle));
  // The smallest block must still hold the longest token, or the reader reports a fault.
  // RandomNodeText writes at most 25 bytes for one (sign, 12 digits, point, 11 decimals). The
  // largest size, 8 MiB, takes the whole file in one block.
  for (std::size_t blockBytes : {48u, 100u, 1000u, 4096u, 1u << 23}) {
    NodeTally first;
    for (unsigned threads : {1u, 2u, 4u}) {
      SCOPED_TRACE(fmt::format("block {} threads {}", blockBytes, threads));
      Nodes nodes(nx, ny, true);
      NodeTally tally;
      ASSERT_FALSE(ReadFile(path, nodes, EsriNodeRule{true, noData}, tally, {blockBytes, threads}));
      ExpectSameNodes(nodes, oracle);
      ExpectSameTally(tally, oracle);
      EXPECT_EQ(tally.zmin, oracle.zmin);
      EXPECT_EQ(tally.zmax, oracle.zmax);
      // The single-threaded run sets the reference for the others, so 1 must stay first in the
      // list of thread counts; first starts anew for each block size.
      if (threads == 1) first = tally;
      // The figures depend on the blocks only, never on the threads.
      EXPECT_EQ(tally.stats.s, first.stats.s);
      EXPECT_EQ(tally.stats.q, first.stats.q);
    }
  }
}

TEST(ReadNodeText, SurferMatchesTheLiteralReaderForEveryBlockSizeAndThreadCount) {
  const std::uint32_t nx = 29, ny = 31;
  const std::string path = WriteFile("random-surfer.txt", RandomNodeText(nx * ny, 2, 1.70141e38));
  LiteralGrid oracle;
  ASSERT_TRUE(testing::ReadLiteralSurfer(path, 0, nx, ny, oracle));
  // Makes sure the blank path is really exercised. Both noData cases of RandomNodeText write
  // 1.70141e38 here, because adding 5e-7 or -2e-6 to so large a double leaves it unchanged.
  ASSERT_GT(oracle.blanks, 0u);
  for (std::size_t blockBytes : {48u, 333u, 1u << 23}) {
    for (unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(fmt::format("block {} threads {}", blockBytes, threads));
      Nodes nodes(nx, ny, false);
      NodeTally tally;
      ASSERT_FALSE(ReadFile(path, nodes, SurferNodeRule{}, tally, {blockBytes, threads}));
      ExpectSameNodes(nodes, oracle);
      ExpectSameTally(tally, oracle);
    }
  }
}

// Decimals where a shortcut would round differently from strtod and strtof: float midpoints
// (the last two are 15-digit decimals whose nearest double is exactly halfway between floats),
// 15 and 16 digits, tiny and huge values, in whole rows so that the 64-byte windows see them.
TEST(ReadNodeText, HardDecimalsMatchTheLiteralReader) {
  // Two examples: 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218, and goes
  // to the even one, 16777216. 1.0000000596046448 lies just above the midpoint 1 + 2^-24, but its
  // nearest double is that midpoint, so rounding through a double gives 1 while rounding directly
  // gives the next float above 1.
  const std::vector<std::string> hard = {
      "16777217",
      "16777219",
      "-16777217",
      "33554435",
      "1.00000005960464",
      "1.0000000596046448",
      "0.1",
      "0.30000000000000004",
      "999999999999999",
      "9007199254740993",
      "0.000000000000001",
      "123456789.012345",
      "3.4028235e38",
      "1e-45",
      "0.0000000001",
      "2.5",
      "-0.0",
      "7.00000000000000",
      "4503599627370497",
      "0.33333333333333",
      "1234567.89012345",
      "8388608.5",
      "8388609.5",
      "-8388607.5",
      "100000000.00000",
      "1.06985741853714",
      "1.19163578748703",
  };
  const std::uint32_t nx = static_cast<std::uint32_t>(hard.size()), ny = 8;
  std::string text;
  for (std::uint32_t r = 0; r < ny; ++r) {
    // Each row starts one decimal later than the row before, so a decimal meets other columns and
    // other byte offsets: row 1 begins with 16777219 and ends with 16777217.
    for (std::uint32_t c = 0; c < nx; ++c) text += hard[(c + r) % nx] + (c + 1 < nx ? " " : "\n");
  }
  const std::string path = WriteFile("hard-decimals.txt", text);
  LiteralGrid surfer;
  ASSERT_TRUE(testing::ReadLiteralSurfer(path, 0, nx, ny, surfer));
  LiteralGrid esri;
  ASSERT_TRUE(testing::ReadLiteralEsri(path, 0, nx, ny, false, 0, esri));
  // A row takes more than 300 bytes, so 200-byte blocks split every row, while 1 MiB holds the
  // whole file.
  for (std::size_t blockBytes : {std::size_t{200}, std::size_t{1} << 20}) {
    Nodes surferNodes(nx, ny, false);
    NodeTally surferTally;
    ASSERT_FALSE(ReadFile(path, surferNodes, SurferNodeRule{}, surferTally, {blockBytes, 1}));
    ExpectSameNodes(surferNodes, surfer);
    Nodes esriNodes(nx, ny, true);
    NodeTally esriTally;
    ASSERT_FALSE(ReadFile(path, esriNodes, EsriNodeRule{}, esriTally, {blockBytes, 1}));
    ExpectSameNodes(esriNodes, esri);
    EXPECT_EQ(esriTally.zmin, esri.zmin);
    EXPECT_EQ(esriTally.zmax, esri.zmax);
  }
}

// Many blocks of the default layout: rows of whole numbers, one row a line, as real grids come.
TEST(ReadNodeText, LargeGridOfManyBlocks) {
  const std::uint32_t nx = 1201, ny = 301;
  std::string text;
  std::mt19937 random(3);
  for (std::uint32_t r = 0; r < ny; ++r) {
    for (std::uint32_t c = 0; c < nx; ++c) {
      // Gives -11000 to 5999, a range that includes the noData value -9999, so blanks can turn up
      // among the nodes.
      text += std::to_string(static_cast<int>(random() % 17000) - 11000);
      text += c + 1 < nx ? ' ' : '\n';
    }
  }
  const std::string path = WriteFile("large.txt", text);
  LiteralGrid oracle;
  ASSERT_TRUE(testing::ReadLiteralEsri(path, 0, nx, ny, true, -9999.0, oracle));
  Nodes nodes(nx, ny, true);
  NodeTally tally;
  ASSERT_FALSE(ReadFile(path, nodes, EsriNodeRule{true, -9999.0}, tally, {std::size_t{64} << 10, 2}));
  ExpectSameNodes(nodes, oracle);
  ExpectSameTally(tally, oracle);
}

TEST(ReadNodeText, ReportsTheFirstFaultOfTheFileWithItsRowAndLine) {
  // Ten nodes a line; bad tokens at nodes 617 and 911 (lines 62 and 92), many blocks apart.
  const std::uint32_t nx = 50, ny = 20;
  std::string text;
  for (std::uint32_t i = 0; i < nx * ny; ++i) {
    text += i == 617 ? "6l7" : i == 911 ? "x" : std::to_string(i);
    text += i % 10 == 9 ? '\n' : ' ';
  }
  const std::string path = WriteFile("faults.txt", text);
  for (unsigned threads : {1u, 2u, 4u}) {
    Nodes nodes(nx, ny, false);
    NodeTally tally;
    // With several threads, the block holding node 911 may be parsed before the one holding node
    // 617; the lower node must be reported all the same.
    const NodeTextFault fault = ReadFile(path, nodes, EsriNodeRule{}, tally, {64, threads});
    EXPECT_EQ(fault.kind, NodeTextFault::Kind::kNotANumber);
    EXPECT_EQ(fault.node, 617u);
    EXPECT_EQ(fault.line, 62u);
    EXPECT_EQ(fault.token, "6l7");
    // The grid row and the text line differ because a row spans five lines: 617 / 50 = 12, the
    // 13th row, whereas 617 / 10 = 61, the 62nd line.
    EXPECT_EQ(NodeTextFaultMessage("g.asc", fault, nx, ny),
              "Grid file g.asc holds a value that is not a usable number in node row 13 (line 62): \"6l7\"");
  }
}

TEST(ReadNodeText, ReportsAFileThatEndsEarly) {
  const std::string path = WriteFile("short.txt", "1 2 3\n4 5 6\n7 8");
  for (std::size_t blockBytes : {16u, 4096u}) {
    Nodes nodes(3, 4, false);
    NodeTally tally;
    const NodeTextFault fault = ReadFile(path, nodes, SurferNodeRule{}, tally, {blockBytes, 2});
    EXPECT_EQ(fault.kind, NodeTextFault::Kind::kEndsEarly);
    // The final 8 counts as a node although no separator follows it. Nodes 0 to 7 are present, so
    // node 8 is the first one lacking, in row 8 / 3 = 2, the third.
    EXPECT_EQ(fault.node, 8u);
    EXPECT_EQ(NodeTextFaultMessage("g.grd", fault, 3, 4),
              "Grid file g.grd ends early: node row 3 of 4 is incomplete");
  }
}

TEST(ReadNodeText, ATokenLongerThanABlockIsNoNumber) {
  const std::string path = WriteFile("long-token.txt", "1 " + std::string(100, '7') + " 3 4\n");
  Nodes nodes(2, 2, false);
  NodeTally tally;
  const NodeTextFault fault = ReadFile(path, nodes, EsriNodeRule{}, tally, {32, 1});
  EXPECT_EQ(fault.kind, NodeTextFault::Kind::kNotANumber);
  EXPECT_EQ(fault.node, 1u);
}

TEST(CountTokens, MatchesAPlainByteLoop) {
  std::mt19937 random(4);
  const std::string separators = " \t\n\v\f\r";
  std::string text(5000, 'x');
  for (char& c : text) {
    const unsigned r = random() % 8;
    c = r < 4 ? separators[random() % separators.size()] : static_cast<char>(random() % 256);
  }
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t first = random() % text.size();
    // first is always below the text's size, so the divisor is at least 1. Lengths stay below 40
    // for the first 150 trials and below 4000 after that; a length of 0 tests the empty part.
    const std::size_t length = random() % std::min<std::size_t>(text.size() - first, trial < 150 ? 40 : 4000);
    const std::string_view part(text.data() + first, length);
    TextCounts expected;
    // The start of a part counts as following a separator, so a part that begins inside a token
    // counts the rest of it as one token: "b c" cut from "ab c" has two.
    bool previousIsSeparator = true;
    for (char c : part) {
      const bool separator = separators.find(c) != std::string::npos;
      if (!separator && previousIsSeparator) ++expected.tokens;
      if (c == '\n') ++expected.lineFeeds;
      previousIsSeparator = separator;
    }
    const TextCounts counts = CountTokens(part);
    ASSERT_EQ(counts.tokens, expected.tokens) << first << "+" << length;
    ASSERT_EQ(counts.lineFeeds, expected.lineFeeds) << first << "+" << length;
  }
}

TEST(ParseNodeToken, TakesWhatFscanfTakesAsAWholeToken) {
  struct Case {
    const char* text;
    bool ok;
    double value;  // NaN: expect a NaN
  } cases[] = {
      {"12", true, 12},
      {"-7", true, -7},
      {"+7", true, 7},
      {"007", true, 7},
      {"1234567", true, 1234567},
      {"12345678", true, 12345678},
      {"123456789012345678", true, 123456789012345678.0},
      {"-0", true, -0.0},
      {".5", true, 0.5},
      {"5.", true, 5},
      {"-2.5e-3", true, -2.5e-3},
      {"1E3", true, 1000},
      {"1.70141e+038", true, 1.70141e38},
      {"nan", true, std::nan("")},
      {"inf", true, INFINITY},
      {"", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"+-1", false, 0},
      {"--1", false, 0},
      {"1,5", false, 0},
      {"1e", false, 0},
      {"12a", false, 0},
      {"0x10", false, 0},
      {"1 2", false, 0},
  };
  for (const Case& c : cases) {
    // No case has the value 99, so a parse that reports success without storing its result is
    // caught.
    double d = 99.0;
    float f = 99.0f;
    const char* end = c.text + std::strlen(c.text);
    EXPECT_EQ(ParseNodeToken(c.text, end, d), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(ParseNodeToken(c.text, end, f), c.ok) << '"' << c.text << '"';
    if (!c.ok) continue;
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(d) && std::isnan(f)) << c.text;
    } else {
      EXPECT_EQ(d, c.value) << c.text;
      // -0.0 == 0.0 holds, so the comparison above would not notice a lost sign.
      EXPECT_EQ(std::signbit(d), std::signbit(c.value)) << c.text;
      // Compares with strtof on the text, not with the double cast to float, which could be
      // rounded twice.
      EXPECT_EQ(f, std::strtof(c.text, nullptr)) << c.text;
    }
  }
}

}  // namespace
}  // namespace crustdens
