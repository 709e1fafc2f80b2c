// The text grid readers on the header and node shapes that matter, one table of small files, and
// the cases that need a check of their own (every node blank, wide grids, memory, reloads).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MessageLog.h"
#include "base/Messages.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

using test::MessageLog;

// The binary mode keeps line endings as given, so the CRLF and mixed-layout cases reach the reader
// byte for byte. The tests share one folder and an existing file is overwritten, so two cases need
// different names. If the file can't be created, the expectation fails but the path is still
// returned and the test goes on.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::filesystem::path dir = std::filesystem::path(CRUSTDENS_BINARY_DIR) / "textgrid-edge-cases";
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

// Puts a carriage return before each line feed. The input must have bare line feeds: text that is
// already CRLF would come out with two carriage returns per line.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// kDeclined and kFails both make LoadGrid return false. They differ in the messages: a declined
// file leaves none, a failed one leaves exactly one.
enum class Outcome { kLoads, kDeclined, kFails };

struct NodeCheck {
  std::uint32_t ix, iy;
  float value;
};

// One row of the table. The name also becomes the file name, so it must be unique and valid as
// one. The defaults describe a case that yields no grid. The fields xmin and ymin are the position
// of the first node, which for xllcorner files is not the number in the header.
struct EdgeCase {
  const char* name;
  std::string text;
  Outcome outcome;
  std::int32_t format = kFormatNone;
  std::uint32_t nx = 0, ny = 0;
  double xmin = 0.0, ymin = 0.0;
  std::uint32_t blankCount = 0;
  std::vector<NodeCheck> nodes;
  std::vector<std::string> messageParts;  // what the one message of a failed load holds
};

const std::string kEsriHeader =
    "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 0.5\nNODATA_value -9999\n";
// Three columns by two rows, which fits the counts in both headers below and above, so either
// format can use the same nodes.
const std::string kNodes = "1 2 3\n4 5 6\n";
// ESRI rows come north first: the first row of the file is iy = 1.
const std::vector<NodeCheck> kEsriNodes = {{0, 1, 1}, {2, 1, 3}, {0, 0, 4}, {2, 0, 6}};
const std::string kSurferHeader = "DSAA\n3 2\n0 2\n0 1\n-1 9\n";
// Surfer rows come south first: the first row of the file is iy = 0.
const std::vector<NodeCheck> kSurferNodes = {{0, 0, 1}, {2, 0, 3}, {0, 1, 4}, {2, 1, 6}};

// The braces fill EdgeCase by position, here and in the two helpers below. Swapping neighbouring
// fields of one type, such as nx and ny, would still compile and quietly exchange the expected
// values.
EdgeCase Loads(const char* name, std::string text, std::int32_t format, std::uint32_t nx, std::uint32_t ny,
               double xmin, double ymin, std::uint32_t blankCount, std::vector<NodeCheck> nodes) {
  return {name, std::move(text), Outcome::kLoads,  format, nx, ny, xmin,
          ymin, blankCount,      std::move(nodes), {}};
}
EdgeCase Declined(const char* name, std::string text) {
  return {name, std::move(text), Outcome::kDeclined, kFormatNone, 0, 0, 0.0, 0.0, 0, {}, {}};
}
// The parts are fragments to look for, not the whole message, so the wording around them can
// change without touching the table.
EdgeCase Fails(const char* name, std::string text, std::vector<std::string> messageParts) {
  return {name, std::move(text),        Outcome::kFails, kFormatNone, 0, 0, 0.0, 0.0, 0,
          {},   std::move(messageParts)};
}

// The cases draw a line between declining and failing. A header that doesn't parse (wrong order,
// unknown keyword, a word for a number, cut short) is declined. Once the header parses, bad
// counts, zero spacing and bad or absent nodes are failures with a message. Counts may be written
// 3.0 but not 4.7, which is refused instead of being cut to 4.
std::vector<EdgeCase> EdgeCases() {
  // Without a NODATA_value line, -9999 is an ordinary node value and the blank count stays 0. An
  // infinity or a number beyond the float range, such as 3e39, fails the load, whereas nan is
  // accepted where the header declares it as the blank value.
  const std::int32_t esri = kFormatEsriAscii;
  // In the last case the length 10 is passed explicitly because the text starts with a zero byte;
  // built from the bare literal, the string would be empty and the case would repeat "empty-file".
  const std::int32_t surfer = kFormatSurferAscii;
  // In "esri-blank-tolerance" a node 0.0000005 away from -9999 is blank and one 0.000002 away is
  // not, which gives three blanks. The comparison has to be made on the double: as floats,
  // -9998.999998 and -9999.000002 both round to -9999 and would be counted too.
  return {
      Loads("esri-plain", kEsriHeader + kNodes, esri, 3, 2, 10.25, 20.25, 0, kEsriNodes),
      Loads("esri-keyword-case",
            "NCOLS 3\nNRows 2\nXLLCORNER 10\nyllCorner 20\nCellSize 0.5\nNoData_Value -9999\n" + kNodes, esri,
            3, 2, 10.25, 20.25, 0, kEsriNodes),
      Loads(
          "esri-padded-header",
          "ncols        3\nnrows        2\nxllcorner    10\nyllcorner    20\ncellsize     0.5\nNODATA_value  "
          "-9999\n" +
              kNodes,
          esri, 3, 2, 10.25, 20.25, 0, kEsriNodes),
      Loads(
          "esri-tab-header",
          "ncols\t3\nnrows\t2\nxllcorner\t10\nyllcorner \t 20\ncellsize\t0.5\nNODATA_value\t-9999\n" + kNodes,
          esri, 3, 2, 10.25, 20.25, 0, kEsriNodes),
      Loads(
          "esri-trailing-blanks",
          "ncols 3  \nnrows 2\t\nxllcorner 10 \nyllcorner 20\ncellsize 0.5 \nNODATA_value -9999 \n" + kNodes,
          esri, 3, 2, 10.25, 20.25, 0, kEsriNodes),
      Loads("esri-xllcenter",
            "ncols 3\nnrows 2\nxllcenter 10\nyllcenter 20\ncellsize 0.5\nNODATA_value -9999\n" + kNodes, esri,
            3, 2, 10, 20, 0, kEsriNodes),
      Loads("esri-no-nodata-line",
            "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 0.5\n-9999 2 3\n4 5 6\n", esri, 3, 2,
            10.25, 20.25, 0, {{0, 1, -9999}, {2, 0, 6}}),
      Loads("esri-blank-tolerance",
            kEsriHeader + "-9999 -9998.9999995 -9998.999998\n-9999.0000005 -9999.000002 7\n", esri, 3, 2,
            10.25, 20.25, 3,
            {{0, 1, kBlankNode},
             {1, 1, kBlankNode},
             {2, 1, static_cast<float>(-9998.999998)},
             {0, 0, kBlankNode},
             {1, 0, static_cast<float>(-9999.000002)},
             {2, 0, 7}}),
      Loads(
          "esri-nodata-nan",
          "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 0.5\nNODATA_value nan\nnan 2 3\n4 5 NaN\n",
          esri, 3, 2, 10.25, 20.25, 2, {{0, 1, kBlankNode}, {1, 1, 2}, {2, 0, kBlankNode}}),
      Loads("esri-crlf", WithCrLf(kEsriHeader + kNodes), esri, 3, 2, 10.25, 20.25, 0, kEsriNodes),
      Loads("esri-three-rows-turned-over",
            "ncols 2\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n5 6\n", esri, 2, 3, 0.5, 0.5,
            0, {{0, 2, 1}, {1, 2, 2}, {0, 1, 3}, {0, 0, 5}, {1, 0, 6}}),
      Loads("esri-nodes-in-any-layout", kEsriHeader + "1\n2\t 3 4\r\n\n5\f6", esri, 3, 2, 10.25, 20.25, 0,
            kEsriNodes),
      Loads("esri-number-notations", kEsriHeader + "+5 -.5 1e3\n1.5E+02 007 12345678\n", esri, 3, 2, 10.25,
            20.25, 0, {{0, 1, 5}, {1, 1, -0.5f}, {2, 1, 1000}, {0, 0, 150}, {1, 0, 7}, {2, 0, 12345678}}),
      Loads("esri-text-after-last-node", kEsriHeader + kNodes + "7 8 9 end of file\n", esri, 3, 2, 10.25,
            20.25, 0, kEsriNodes),
      Declined("esri-header-out-of-order",
               "nrows 2\nncols 3\nxllcorner 10\nyllcorner 20\ncellsize 0.5\nNODATA_value -9999\n" + kNodes),
      Declined("esri-nodata-before-cellsize",
               "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\nNODATA_value -9999\ncellsize 0.5\n" + kNodes),
      Declined("esri-unknown-keyword",
               "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 0.5\ndx 0.5\n" + kNodes),
      Declined("esri-decimal-comma", "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 0,5\n" + kNodes),
      Declined("esri-keyword-without-number",
               "ncols\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 0.5\n" + kNodes),
      Declined("esri-header-cut-short", "ncols 3\nnrows 2\n"),
      Fails("esri-ends-early", kEsriHeader + "1 2 3\n4\n", {"ends early", "row 2 of 2"}),
      Fails("esri-ends-after-header", kEsriHeader, {"ends early", "row 1 of 2"}),
      Fails("esri-not-a-number", kEsriHeader + "1 2 3\n4 x5 6\n",
            {"not a usable number", "row 2", "line 8", "\"x5\""}),
      Fails("esri-decimal-comma-node", kEsriHeader + "1 2,5 3\n4 5 6\n", {"row 1", "line 7", "\"2,5\""}),
      Fails("esri-infinity", kEsriHeader + "1 2 3\n4 inf 6\n", {"row 2", "\"inf\""}),
      Fails("esri-beyond-float", kEsriHeader + "1 2 3e39\n4 5 6\n", {"row 1", "\"3e39\""}),
      Fails("esri-fractional-ncols",
            "ncols 4.7\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 0.5\n" + kNodes, {"not whole numbers"}),
      Fails("esri-fractional-nrows",
            "ncols 3\nnrows 1.5\nxllcorner 10\nyllcorner 20\ncellsize 0.5\n" + kNodes, {"not whole numbers"}),
      Loads("esri-whole-counts-with-decimals",
            "ncols 3.0\nnrows 2.\nxllcorner 10\nyllcorner 20\ncellsize 0.5\nNODATA_value -9999\n" + kNodes,
            esri, 3, 2, 10.25, 20.25, 0, kEsriNodes),
      Fails("esri-one-column", "ncols 1\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 0.5\n1\n2\n",
            {"fewer than 2 nodes"}),
      Fails("esri-zero-cellsize", "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 0\n" + kNodes,
            {"spacing"}),
      Loads("surfer-plain", kSurferHeader + kNodes, surfer, 3, 2, 0, 0, 0, kSurferNodes),
      Loads("surfer-crlf", WithCrLf(kSurferHeader + kNodes), surfer, 3, 2, 0, 0, 0, kSurferNodes),
      Loads("surfer-padded-header", "DSAA\n      3       2\n    0.0  2.0\n 0 1   \n\t-1 9\n" + kNodes, surfer,
            3, 2, 0, 0, 0, kSurferNodes),
      Loads("surfer-first-line-rest-ignored", "DSAA written by hand\n3 2\n0 2\n0 1\n-1 9\n" + kNodes, surfer,
            3, 2, 0, 0, 0, kSurferNodes),
      Loads("surfer-blank-node", kSurferHeader + "1 2 1.70141e38\n4 1.70141e+038 6\n", surfer, 3, 2, 0, 0, 2,
            {{2, 0, kBlankNode}, {1, 1, kBlankNode}, {0, 1, 4}}),
      Loads("surfer-whole-counts-with-decimals", "DSAA\n3.0 2.00\n0 2\n0 1\n-1 9\n" + kNodes, surfer, 3, 2, 0,
            0, 0, kSurferNodes),
      Fails("surfer-fractional-counts", "DSAA\n3.9 2.2\n0 2\n0 1\n-1 9\n" + kNodes, {"not whole numbers"}),
      Declined("surfer-lower-case-dsaa", "dsaa\n3 2\n0 2\n0 1\n-1 9\n" + kNodes),
      Declined("surfer-header-not-a-number", "DSAA\n3 two\n0 2\n0 1\n-1 9\n" + kNodes),
      Declined("surfer-header-one-number", "DSAA\n3 2\n0 2\n0\n-1 9\n" + kNodes),
      Fails("surfer-ends-early", kSurferHeader + "1 2 3\n", {"ends early", "row 2 of 2"}),
      Fails("surfer-not-a-number", kSurferHeader + "1 2 3\n4 5 -\n", {"row 2", "line 7", "\"-\""}),
      Fails("surfer-negative-count", "DSAA\n-3 2\n0 2\n0 1\n-1 9\n" + kNodes, {"fewer than 2 nodes"}),
      Fails("surfer-equal-limits", "DSAA\n3 2\n2 2\n0 1\n-1 9\n" + kNodes, {"spacing"}),
      Declined("empty-file", ""),
      Declined("binary-bytes", std::string("\x00\x01\x02\xff DSAA\n", 10)),
  };
}

// Each case gets a fresh grid and log, so nothing carries over from the one before. A failed
// ASSERT leaves the whole test, and the cases after it don't run; the trace tells which case
// stopped it.
TEST(TextGridEdgeCases, Table) {
  for (const EdgeCase& c : EdgeCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteFile(std::string(c.name) + ".txt", c.text);
    // Declared before the grid, so it is destroyed after it and is still there for as long as the
    // grid holds the sink.
    MessageLog messages;
    GridImport grid(messages.Sink());
    const bool loaded = grid.LoadGrid(path);
    EXPECT_EQ(loaded, c.outcome == Outcome::kLoads);
    if (c.outcome != Outcome::kLoads) {
      // An unsuccessful load of either kind must leave the grid marked as empty.
      EXPECT_EQ(grid.formatCode, kFormatNone);
      EXPECT_FALSE(grid.inMemory);
      if (c.outcome == Outcome::kDeclined) {
        EXPECT_TRUE(messages.texts.empty());
      } else {
        // Fatal, because the lines below index texts[0].
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_NE(messages.texts[0].find(path), std::string::npos) << messages.texts[0];
        for (const std::string& part : c.messageParts) {
          EXPECT_NE(messages.texts[0].find(part), std::string::npos)
              << messages.texts[0] << " lacks " << part;
        }
      }
      // The remaining fields of such a case are just defaults, with nothing to compare.
      continue;
    }
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(grid.formatCode, c.format);
    EXPECT_TRUE(grid.inMemory);
    // The sizes are checked fatally so that the Node calls below don't index a grid of another
    // shape.
    ASSERT_EQ(grid.nx, c.nx);
    ASSERT_EQ(grid.ny, c.ny);
    // Exact comparison works because 10.25, 20.25 and the other expected origins have exact binary
    // forms.
    EXPECT_EQ(grid.xmin, c.xmin);
    EXPECT_EQ(grid.ymin, c.ymin);
    EXPECT_EQ(grid.blankCount, c.blankCount);
    for (const NodeCheck& n : c.nodes) {
      // Blank nodes are compared by plain equality too, so kBlankNode has to be a value that
      // equals itself, not a NaN.
      EXPECT_EQ(grid.Node(n.ix, n.iy), n.value) << n.ix << "," << n.iy;
    }
  }
}

TEST(TextGridEdgeCases, SurferLimitsComeFromTheHeaderAndBlanksStayOutOfTheStatistics) {
  GridImport grid;
  ASSERT_TRUE(grid.LoadGrid(WriteFile("surfer-stats.txt", kSurferHeader + "1 2 1.70141e38\n4 100 6\n")));
  // The limits stay -1 and 9 although one node is 100: for Surfer files the header decides, not
  // the nodes.
  EXPECT_EQ(grid.zmin, -1.0);
  EXPECT_EQ(grid.zmax, 9.0);
  EXPECT_EQ(grid.zrange, 10.0);
  EXPECT_EQ(grid.dx, 1.0);
  EXPECT_EQ(grid.dy, 1.0);
  // 1, 2, 4, 100, 6: mean 22.6, sample variance (sum of squares 10057 - 5 * 22.6^2) / 4.
  EXPECT_DOUBLE_EQ(grid.zmean, 22.6);
  EXPECT_NEAR(grid.zstddev, std::sqrt((10057.0 - 5 * 22.6 * 22.6) / 4.0), 1e-12);
  EXPECT_EQ(grid.blankValue, 1.70141e38);
}

// A grid without a single valid node still loads. Its statistics then hold fixed values that
// callers must be ready for.
TEST(TextGridEdgeCases, EsriGridWithEveryNodeBlank) {
  GridImport grid;
  ASSERT_TRUE(
      grid.LoadGrid(WriteFile("esri-all-blank.txt", kEsriHeader + "-9999 -9999 -9999\n-9999 -9999 -9999\n")));
  EXPECT_EQ(grid.blankCount, 6u);
  // With no node to set them, the extremes are inverted, zmin above zmax, and so the range comes
  // out negative: -1e38 - 1e38 = -2e38.
  EXPECT_EQ(grid.zmin, 1e38);
  EXPECT_EQ(grid.zmax, -1e38);
  EXPECT_EQ(grid.zrange, -2e38);
  EXPECT_EQ(grid.zmean, 0.0);
  // The deviation falls back to 1, not 0.
  EXPECT_EQ(grid.zstddev, 1.0);
  // xllcorner names the outer corner of the lower-left cell: nodes from 10.25 and 20.25.
  EXPECT_EQ(grid.xmax, 11.25);
  // The last node is ny - 1 steps from the first: 20.25 + 1 * 0.5.
  EXPECT_EQ(grid.ymax, 20.75);
}

TEST(TextGridEdgeCases, EsriExtremesAndStatisticsComeFromTheNodes) {
  GridImport grid;
  ASSERT_TRUE(grid.LoadGrid(WriteFile("esri-stats.txt", kEsriHeader + "-9999 2.5 3\n-4 5 1e20\n")));
  EXPECT_EQ(grid.zmin, -4.0);
  EXPECT_EQ(grid.zmax, 1e20);  // the double as read, not its float
  // Near 1e20 adjacent doubles are 16384 apart, so adding 4 changes nothing; the expectation
  // rounds in the same way.
  EXPECT_EQ(grid.zrange, 1e20 + 4.0);
  const double values[] = {2.5, 3, -4, 5, 1e20};
  double s = 0, q = 0;
  for (double v : values) {
    s += v;
    q += v * v;
  }
  EXPECT_DOUBLE_EQ(grid.zmean, s / 5);
  // The sample variance written with sums, (n * q - s * s) / ((n - 1) * n) for the n = 5 valid
  // nodes. The value 1e20 dominates, giving a mean of about 2e19.
  EXPECT_DOUBLE_EQ(grid.zstddev, std::sqrt((5 * q - s * s) / (4.0 * 5)));
}

// More nodes along an axis than a 16-bit counter holds.
TEST(TextGridEdgeCases, SurferGridWiderThan32767Nodes) {
  const std::uint32_t nx = 40000;
  // The count in the text must agree with nx above. Limits 0 and 39999 over 40000 nodes give a
  // spacing of 1.
  std::string text = "DSAA\n40000 2\n0 39999\n0 1\n0 80000\n";
  // Each node holds its running index, ix + 40000 * iy, so a misplaced node shows up as a wrong
  // value. All of them are below 2^24 and therefore exact as floats.
  for (std::uint32_t i = 0; i < 2 * nx; ++i) text += std::to_string(i) + (i % nx == nx - 1 ? "\n" : " ");
  GridImport grid;
  ASSERT_TRUE(grid.LoadGrid(WriteFile("surfer-wide.txt", text)));
  ASSERT_EQ(grid.nx, nx);
  EXPECT_EQ(grid.Node(39999, 0), 39999.0f);
  EXPECT_EQ(grid.Node(0, 1), 40000.0f);
  EXPECT_EQ(grid.Node(39999, 1), 79999.0f);
  // The mean of 0 to 79999 is 79999 / 2.
  EXPECT_DOUBLE_EQ(grid.zmean, 39999.5);
}

TEST(TextGridEdgeCases, AFileThatCannotBeOpenedIsReportedOnce) {
  const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/no/such/grid.asc";
  MessageLog messages;
  GridImport grid(messages.Sink());
  EXPECT_FALSE(grid.LoadGrid(path));
  // Comparing the whole list checks the wording and the count together: LoadGrid must not pass on
  // one message per reader it could try.
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{"Error by opening file " + path + ": No such file or directory"});
  EXPECT_EQ(grid.formatCode, kFormatNone);
  // Each text reader on its own reports it too.
  MessageLog direct;
  GridImport reader(direct.Sink());
  EXPECT_EQ(reader.ReadSurferAsciiGrid(path), kReaderFailed);
  EXPECT_EQ(reader.ReadEsriAsciiGrid(path), kReaderFailed);
  EXPECT_EQ(direct.texts.size(), 2u);
}

// The calls share one grid and their order matters: the last one shows that a declined or failed
// read does not stop a later good one.
TEST(TextGridEdgeCases, ReadersDeclineTheOtherFormatAndReleaseDamagedGrids) {
  const std::string surfer = WriteFile("direct-surfer.txt", kSurferHeader + kNodes);
  // The header is valid but the last of the six nodes is absent, so the ESRI reader gets past the
  // header before it fails.
  const std::string damaged = WriteFile("direct-damaged.txt", kEsriHeader + "1 2 3\n4 5\n");
  GridImport grid;
  EXPECT_EQ(grid.ReadEsriAsciiGrid(surfer), kReaderDeclined);
  EXPECT_EQ(grid.ReadSurferAsciiGrid(damaged), kReaderDeclined);
  EXPECT_EQ(grid.ReadEsriAsciiGrid(damaged), kReaderFailed);
  // A reader that fails midway must not leave a half-filled grid marked as loaded.
  EXPECT_FALSE(grid.inMemory);
  EXPECT_EQ(grid.ReadSurferAsciiGrid(surfer), kReaderTook);
  EXPECT_TRUE(grid.inMemory);
  EXPECT_EQ(grid.formatCode, kFormatSurferAscii);
}

TEST(TextGridEdgeCases, ASecondLoadReplacesTheFirst) {
  GridImport grid;
  ASSERT_TRUE(grid.LoadGrid(WriteFile("reload-esri.txt", kEsriHeader + kNodes)));
  ASSERT_TRUE(grid.LoadGrid(WriteFile("reload-surfer.txt", "DSAA\n2 2\n0 1\n0 1\n0 9\n7 8\n9 0\n")));
  EXPECT_EQ(grid.formatCode, kFormatSurferAscii);
  EXPECT_EQ(grid.nx, 2u);
  // The second row of the file, "9 0", is iy = 1 in a Surfer grid, so its last value lands at node
  // 1,1.
  EXPECT_EQ(grid.Node(1, 1), 0.0f);
  // A failed reload does not keep the earlier grid: the Surfer grid loaded above is gone as well.
  EXPECT_FALSE(grid.LoadGrid(WriteFile("reload-damaged.txt", kEsriHeader + "1 2\n")));
  EXPECT_FALSE(grid.inMemory);
  EXPECT_EQ(grid.formatCode, kFormatNone);
}

}  // namespace
}  // namespace crustdens
