// The checks that the fuzz harnesses and the damaged-grid test rely on must themselves catch
// what they are for: each faulty grid state below is reported, the sound one is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "GridChecks.h"
#include "base/Messages.h"
#include "grid/model/GridImport.h"

namespace crustdens::fuzz {
namespace {

// Memory granted for the nodes: at four bytes each, the sound 3 x 2 grid needs 24 bytes, the
// 300000 x 2 one below 2.4e6, which is over the cap.
constexpr double kCap = 1e6;
// Stands for the bytes of the loaded file. It holds no 0xFF, which matters to the search for
// unwritten nodes.
const std::uint8_t kInput[] = {'n', 'o', ' ', 'f', 'f'};

// A 3 x 2 grid at (10, -5) with spacing 0.5, every node written, one of them blank.
void MakeSound(GridImport& grid) {
  grid.formatCode = kFormatSurfer6;
  grid.nx = 3;
  grid.ny = 2;
  grid.xmin = 10;
  grid.dx = 0.5;
  grid.ymin = -5;
  grid.dy = 0.5;
  // Needs the counts, origin and spacing set above, and must succeed before the nodes are written.
  ASSERT_TRUE(grid.DeriveFromSpacing());
  for (std::uint32_t ix = 0; ix < 3; ++ix) {
    for (std::uint32_t iy = 0; iy < 2; ++iy) grid.data[ix][iy] = static_cast<float>(ix + iy);
  }
  // Replaces the 2 written by the loop; blankCount is set by hand to match.
  grid.data[1][1] = kBlankNode;
  grid.blankCount = 1;
}

struct Case {
  const char* name;
  std::function<void(GridImport&, MessageLog&)> damage;
  const char* expected;  // part of the reported problem; empty for a sound grid
};

// Each case starts from a new sound grid and log and makes one fault, so a report can only come
// from that fault.
TEST(GridChecks, ReportEachFaultyStateAndPassTheSoundOne) {
  const Case cases[] = {
      {"sound", [](GridImport&, MessageLog&) {}, ""},
      {"spacing off", [](GridImport& g, MessageLog&) { g.dx = 0.25; }, "x geometry inconsistent"},
      {"infinite edge", [](GridImport& g, MessageLog&) { g.ymax = 1.0 / 0.0; }, "y geometry not finite"},
      {"one node wide", [](GridImport& g, MessageLog&) { g.nx = 1; }, "x node count 1"},
      {"blank count", [](GridImport& g, MessageLog&) { g.blankCount = 2; }, "blankCount 2 exceeds"},
      {"no format", [](GridImport& g, MessageLog&) { g.formatCode = kFormatNone; }, "format code 5"},
      {"too big held",
       [](GridImport& g, MessageLog&) {
         // The range and edge follow the new count (xrange 149999.5, xmax 150009.5), so the
         // geometry stays consistent and the size is what gets reported. The nodes held are still
         // those of three columns.
         g.nx = 300000;
         g.xrange = (g.nx - 1) * g.dx;
         g.xmax = g.xmin + g.xrange;
       },
       "were available"},
      {"not held", [](GridImport& g, MessageLog&) { g.inMemory = false; }, "not in memory"},
  };
  for (const Case& c : cases) {
    MessageLog log;
    GridImport grid(log.Sink());
    MakeSound(grid);
    c.damage(grid, log);
    const std::string problem = CheckAfterLoad(grid, true, log, kInput, kCap);
    // An empty text is found in any string, so the sound case needs an exact comparison or it
    // would pass whatever was reported.
    if (c.expected[0] == '\0') {
      EXPECT_EQ(problem, "") << c.name;
    } else {
      EXPECT_NE(problem.find(c.expected), std::string::npos) << c.name << ": " << problem;
    }
  }
}

// The steps share one grid and one log, so their order counts: the log must stay empty until the
// silent failure has been checked.
TEST(GridChecks, FailedLoadsAndReaderResults) {
  MessageLog log;
  GridImport grid(log.Sink());
  // Code 0 is a real format, not "none"; a failed load must leave kFormatNone, which is 5.
  grid.formatCode = kFormatSurfer7;
  EXPECT_EQ(CheckAfterLoad(grid, false, log, kInput, kCap), "failed load left format code 0");
  grid.formatCode = kFormatNone;
  EXPECT_EQ(CheckAfterLoad(grid, false, log, kInput, kCap), "");
  EXPECT_EQ(CheckAfterRead(grid, kReaderDeclined, kFormatGeosoft, log, kInput, kCap), "");
  EXPECT_EQ(CheckAfterRead(grid, kReaderFailed, kFormatGeosoft, log, kInput, kCap),
            "reader failed without a message");
  EXPECT_EQ(CheckAfterRead(grid, 7, kFormatGeosoft, log, kInput, kCap), "reader returned 7");
  // With a message in the log, the same failed read that was reported above now passes.
  log.texts.emplace_back("Error by reading grid");
  EXPECT_EQ(CheckAfterRead(grid, kReaderFailed, kFormatGeosoft, log, kInput, kCap), "");
  grid.formatCode = kFormatSurfer6;
  EXPECT_EQ(CheckAfterRead(grid, kReaderTook, kFormatGeosoft, log, kInput, kCap),
            "reader for format 2 took the file as format 1");
}

TEST(GridChecks, NodesNobodyWroteAreFoundUnderAddressSanitizer) {
  if (!BuiltWithAddressSanitizer()) GTEST_SKIP() << "unwritten nodes are only visible in the sanitizer build";
  ASSERT_TRUE(FreshNodesAreMarked()) << "AddressSanitizer does not fill fresh blocks with 0xFF";
  MessageLog log;
  GridImport grid(log.Sink());
  grid.formatCode = kFormatEsriAscii;
  grid.nx = 4;
  grid.ny = 3;
  grid.dx = grid.dy = 1;
  ASSERT_TRUE(grid.DeriveFromSpacing());
  for (std::uint32_t ix = 0; ix < 4; ++ix) {
    for (std::uint32_t iy = 0; iy < 3; ++iy) {
      // Leaves out one node of the twelve, so the report must name exactly column 2, row 1.
      if (ix != 2 || iy != 1) grid.data[ix][iy] = 1.0f;
    }
  }
  EXPECT_EQ(CheckAfterLoad(grid, true, log, kInput, kCap), "node (2, 1) of a 4 x 3 grid was never written");
  // The pattern may come from the file itself; then it proves nothing.
  const std::uint8_t withPattern[] = {1, 0xFF, 0xFF, 0xFF, 0xFF};
  // The grid is unchanged and still lacks its node; only the input differs, now holding the four
  // 0xFF bytes that mark a fresh float.
  EXPECT_EQ(CheckAfterLoad(grid, true, log, withPattern, kCap), "");
}

}  // namespace
}  // namespace crustdens::fuzz
