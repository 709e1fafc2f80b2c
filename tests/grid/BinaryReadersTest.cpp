// Edge cases of the three binary grid readers, on files built byte by byte in the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "GridFileBytes.h"
#include "base/Messages.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

using test::Bytes;
using test::MessageLog;

// Builds small Surfer 6, Surfer 7 and Geosoft files in memory, writes them to disk and checks what
// GridImport makes of them: declined, failed with one message, or loaded with the expected nodes,
// extent and statistics. Tests of a declined file call one reader directly, because its return
// code is what tells a decline from a failure; most others go through LoadGrid and look at the
// object afterwards. MessageLog collects the messages through the sink given to GridImport, and
// MomentsOf supplies the expected mean and deviation. The marker below is the float expected in
// place of a blank node.
const float kMarker = 1.70141e38f;

// Mean and sample standard deviation of the values, two passes, in long double: the oracle for the
// readers' one-pass sums.
struct Moments {
  // The deviation divides by n - 1, so it means something only for two values or more.
  double mean, stddev;
};
// Needs at least two values: one value makes the last division 0 / 0, and an empty list already
// does so for the mean. Callers leave blanks out of the list themselves, since nothing is filtered
// here.
Moments MomentsOf(const std::vector<double>& values) {
  long double sum = 0;
  for (double v : values) sum += v;
  const long double mean = sum / values.size();
  long double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  return {static_cast<double>(mean), static_cast<double>(std::sqrt(squares / (values.size() - 1)))};
}

// The message names the file, and the reason follows the name (so a file name cannot fake it).
void ExpectNamesFileAndReason(const std::string& message, const std::string& path, const char* reason) {
  // The search for the reason starts where the path ends. Case names such as zero_spacing become
  // part of the file name and hold the word "spacing" themselves, so a search from the start could
  // succeed on the path alone.
  const std::size_t at = message.find(path);
  // ASSERT leaves only this helper, not the calling test. It has to come first, because at +
  // path.size() has no meaning when at is npos.
  ASSERT_NE(at, std::string::npos) << message;
  EXPECT_NE(message.find(reason, at + path.size()), std::string::npos) << message;
}

// A file cut short among its nodes is refused from its size, before any node is read: the message
// names the grid and the byte it ends at.
void ExpectEndsAt(const MessageLog& log, const std::string& path, std::size_t size) {
  // The count is asserted before texts[0] is read, as an empty log has no first element. A failure
  // returns from this helper only, and the caller's loop goes on to the next cut.
  ASSERT_EQ(log.texts.size(), 1u) << size;
  // The comma after the number is part of the match: without it, an expected byte 56 would also
  // accept a message that says 560.
  EXPECT_TRUE(log.texts[0].starts_with(std::string(messages::kErrorReadingGrid) + " " + path +
                                       ": the file ends at byte " + std::to_string(size) + ","))
      << log.texts[0];
}

// The tolerance is absolute up to magnitude 1 and relative above it. An expected 0 allows 1e-12,
// while a mean near 4.25e37 allows about 4.25e25; a fixed 1e-12 would be far finer than the
// spacing of doubles at that size.
void ExpectClose(double actual, double expected) {
  EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected)));
}

// ---------------------------------------------------------------------------------------------
// Surfer 6 binary

TEST(Surfer6Reader, DeclinesOtherTagsAndShortFilesSilently) {
  // In the last case Prefix(0) drops the whole Surfer 6 image, so the file is just the four
  // letters "dsbb": the tag has to match in case too.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", Bytes()},
      {"three_bytes", Bytes().Raw("DSB")},
      {"surfer_ascii", Bytes().Raw("DSAA\r\n3 2\r\n0 1\r\n0 1\r\n0 1\r\n")},
      {"surfer7", test::Surfer7Header().Append(test::Surfer7GridSection({}))},
      {"lower_case",
       test::Surfer6(3, 2, 0, 2, 0, 1, 0, 1, std::vector<float>(6, 0.0f)).Prefix(0).Raw("dsbb")},
  };
  for (const auto& [name, bytes] : cases) {
    MessageLog log;
    GridImport grid(log.Sink());
    // The reader is called directly because LoadGrid returns only success or failure, which would
    // not tell a declined file from a failed one.
    EXPECT_EQ(grid.ReadSurfer6BinaryGrid(test::WriteFile(std::string("s6_tag_") + name, bytes)),
              kReaderDeclined)
        << name;
    EXPECT_TRUE(log.texts.empty()) << name;
  }
}

// Three columns over x 10 to 14 give dx = 4 / 2 = 2, and two rows over y -1 to 1 give dy = 2 / 1 =
// 2. The divisor is the count less one, since the limits are node positions.
TEST(Surfer6Reader, StoresRowsFromYloUpAndKeepsBlankMarkers) {
  // Rows from ylo; the marker is blank and stays in data; -5 lies below zlo and widens zmin.
  const std::vector<float> values = {1.0f, 2.0f, kMarker, -5.0f, 4.5f, 6.25f};
  MessageLog log;
  GridImport grid(log.Sink());
  const std::string path = test::WriteFile("s6_rows", test::Surfer6(3, 2, 10, 14, -1, 1, 0, 5, values));
  ASSERT_EQ(grid.ReadSurfer6BinaryGrid(path), kReaderTook);
  EXPECT_TRUE(log.texts.empty());
  EXPECT_EQ(grid.formatCode, kFormatSurfer6);
  // Asserted, not expected, because the node checks below read the grid's memory.
  ASSERT_TRUE(grid.inMemory);
  EXPECT_EQ(grid.nx, 3u);
  EXPECT_EQ(grid.ny, 2u);
  EXPECT_EQ(grid.dx, 2.0);
  EXPECT_EQ(grid.dy, 2.0);
  EXPECT_EQ(grid.zrange, 5.0);  // the header's zhi - zlo
  for (std::uint32_t r = 0; r < 2; ++r) {
    // Node takes the column first, then the row, while the file runs row after row: column 1 of
    // row 1 is values[1 * 3 + 1] = 4.5.
    for (std::uint32_t c = 0; c < 3; ++c) EXPECT_EQ(grid.Node(c, r), values[r * 3 + c]) << c << "," << r;
  }
  EXPECT_EQ(grid.blankCount, 1u);
  // This is the double 1.70141e38, not the float marker widened to double; the two differ, so
  // kMarker would not compare equal here.
  EXPECT_EQ(grid.blankValue, 1.70141e38);
  EXPECT_EQ(grid.zmin, -5.0);
  // 6.25 lies above the header's zhi of 5, so the upper limit widens as well. zrange above still
  // comes from the header and is not zmax - zmin, which would be 11.25.
  EXPECT_EQ(grid.zmax, 6.25);
  // The marker is left out: the sum is 8.75 over five nodes, a mean of 1.75.
  const Moments m = MomentsOf({1, 2, -5, 4.5, 6.25});
  ExpectClose(grid.zmean, m.mean);
  ExpectClose(grid.zstddev, m.stddev);
}

TEST(Surfer6Reader, BlankAndStatisticsRules) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The nearest float below the marker must count as a node, so a comparison with any slack around
  // the marker would fail this case.
  const float belowMarker = std::nextafter(kMarker, 0.0f);
  // The name goes into both the file name and the failure text, so it has to be unique within the
  // table.
  struct Case {
    const char* name;
    std::vector<float> values;  // 2 x 2
    std::uint32_t blanks;
    double mean, stddev;  // NaN: expect NaN; (0, 1): the fresh object's values kept (no node)
  } cases[] = {
      {"one_marker", {1, 2, 3, kMarker}, 1, 2.0, 1.0},
      {"float_below_marker_is_a_node",
       {belowMarker, 0, 0, 0},
       0,
       belowMarker / 4.0,
       MomentsOf({belowMarker, 0, 0, 0}).stddev},
      // One node is its own mean and deviates by nothing.
      {"one_node_left", {kMarker, kMarker, 7, kMarker}, 3, 7.0, 0.0},
      {"all_blank", {kMarker, kMarker, kMarker, kMarker}, 4, 0.0, 1.0},
      // Nodes that are not finite are blank, whatever their sign.
      {"nan_is_blank", {1, 2, kMarker, nan}, 2, 1.5, std::sqrt(0.5)},
      {"infinities_are_blank", {-HUGE_VALF, 1, 3, HUGE_VALF}, 2, 2.0, std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    GridImport grid;
    ASSERT_EQ(grid.ReadSurfer6BinaryGrid(test::WriteFile(std::string("s6_blank_") + c.name,
                                                         test::Surfer6(2, 2, 0, 1, 0, 1, 0, 1, c.values))),
              kReaderTook)
        << c.name;
    EXPECT_EQ(grid.blankCount, c.blanks) << c.name;
    // Worked by hand, one_marker leaves 1, 2, 3: mean 2, squares 1 + 0 + 1 over 2, deviation 1.
    // The infinities leave 1 and 3: mean 2, squares 2 over 1, deviation the root of 2.
    ExpectClose(grid.zmean, c.mean);
    ExpectClose(grid.zstddev, c.stddev);
    // Stored bit for bit, but for nodes that are not finite: the blank node.
    const float stored = std::isfinite(c.values[3]) ? c.values[3] : kBlankNode;
    // data[1][1] is the last of the four values whichever index is the row, so this check does not
    // depend on the index order. Comparing bytes is stricter than ==, which takes 0 and -0 as
    // equal.
    EXPECT_EQ(std::memcmp(&grid.data[1][1], &stored, 4), 0) << c.name;
    // Only infinities_are_blank starts with such a value; it shows that negative infinity becomes
    // the same blank node as the positive one.
    if (!std::isfinite(c.values[0])) {
      EXPECT_EQ(grid.data[0][0], kBlankNode) << c.name;
    }
  }
}

// Headers that cannot describe a grid are refused with a message naming the file, before anything
// is allocated; a raw count of -1 must not become 4294967295.
TEST(Surfer6Reader, RefusesUnsoundHeaders) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    // Counts are signed 16-bit numbers in this format, so -32768 is the lowest one a header can
    // hold.
    std::int16_t nx, ny;
    double xlo, xhi;
    const char* reason;
  } cases[] = {
      {"one_column", 1, 5, 0, 1, "fewer than 2"}, {"no_rows", 4, 0, 0, 1, "fewer than 2"},
      {"negative_nx", -1, 5, 0, 1, "negative"},   {"negative_ny", 5, -32768, 0, 1, "negative"},
      {"zero_width", 4, 4, 3, 3, "spacing"},      {"reversed", 4, 4, 3, 1, "spacing"},
      {"infinite", 4, 4, 0, inf, "not finite"},
  };
  for (const Case& c : cases) {
    MessageLog log;
    GridImport grid(log.Sink());
    // No nodes follow these headers, so the files are too short as well. The expected reason
    // therefore also shows that the header is judged before the file's size.
    const std::string path = test::WriteFile(std::string("s6_header_") + c.name,
                                             test::Surfer6(c.nx, c.ny, c.xlo, c.xhi, 0, 1, 0, 1, {}));
    EXPECT_FALSE(grid.LoadGrid(path)) << c.name;
    EXPECT_EQ(grid.formatCode, kFormatNone) << c.name;
    EXPECT_FALSE(grid.inMemory);
    ASSERT_EQ(log.texts.size(), 1u) << c.name;
    ExpectNamesFileAndReason(log.texts[0], path, c.reason);
  }
  // A tag with a header cut short.
  MessageLog log;
  GridImport grid(log.Sink());
  const std::string path =
      test::WriteFile("s6_header_cut", test::Surfer6(3, 3, 0, 1, 0, 1, 0, 1, {}).Prefix(30));
  // Thirty bytes keep the tag but end inside the 56-byte header. The tag makes the file this
  // reader's own, so the result is a failure with a message and not a silent decline.
  EXPECT_EQ(grid.ReadSurfer6BinaryGrid(path), kReaderFailed);
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_NE(log.texts[0].find("cut short"), std::string::npos);
}

TEST(Surfer6Reader, AFileCutShortInsideARowFailsTheLoad) {
  const std::vector<float> values(4 * 3, 1.5f);
  const Bytes full = test::Surfer6(4, 3, 0, 1, 0, 1, 0, 1, values);
  // Nodes start at byte 56 and a row of four floats takes 16 bytes, so the whole file has 56 + 48
  // = 104. The cuts fall at 76, one node into the second row; at 103, one byte short of the end;
  // at 57, inside the first node; and at 56, before any node.
  for (std::size_t cut : {56u + 16u * 1 + 4u, 56u + 16u * 2 + 15u, 56u + 1u, 56u}) {
    MessageLog log;
    GridImport grid(log.Sink());
    const std::string path = test::WriteFile("s6_cut", full.Prefix(cut));
    EXPECT_FALSE(grid.LoadGrid(path)) << cut;
    ExpectEndsAt(log, path, cut);
    EXPECT_FALSE(grid.inMemory);
    EXPECT_EQ(grid.formatCode, kFormatNone);
  }
}

// ---------------------------------------------------------------------------------------------
// Surfer 7

std::vector<double> Ramp(std::size_t n) {
  std::vector<double> v(n);
  // Ramp(6) gives -1, -0.5, 0, 0.5, 1, 1.5. Steps of a half are exact in float as well as in
  // double, so nodes can be compared with ==.
  for (std::size_t i = 0; i < n; ++i) v[i] = 0.5 * static_cast<double>(i) - 1.0;
  return v;
}

// Sections in various orders around the same 3 x 2 grid; the nodes are the same in every file.
TEST(Surfer7Reader, SectionLayouts) {
  const test::Surfer7Grid g{.rows = 2, .columns = 3, .xLL = 5, .yLL = -3, .xSize = 0.5, .ySize = 2};
  const std::vector<double> values = Ramp(6);
  const Bytes grid = test::Surfer7GridSection(g);
  const Bytes data = test::Surfer7DataSection(values);
  const Bytes faults = test::Surfer7Faults();
  // Eight unknown bytes keep the sections on 4-byte steps, as do the 70000 bytes of padding; the
  // six bytes used in FailsFilesWithoutAUsableGrid do not. The second grid differs in size and
  // holds only 42, so taking any part of it would show in the counts, nodes or mean.
  struct Case {
    const char* name;
    Bytes file;
    std::int64_t dataOffset;
  } cases[] = {
      {"plain", test::Surfer7Header().Append(grid).Append(data), 100},
      {"faults_before", test::Surfer7Header().Append(faults).Append(grid).Append(data),
       100 + static_cast<std::int64_t>(faults.b.size())},
      {"faults_after", test::Surfer7Header().Append(grid).Append(data).Append(faults), 100},
      {"unknown_bytes_before", test::Surfer7Header().Raw("xxxxyyyy").Append(grid).Append(data), 108},
      {"long_stretch_without_sections",
       test::Surfer7Header().Append(Bytes().PadTo(70000)).Append(grid).Append(data), 70100},
      {"second_grid_ignored",
       test::Surfer7Header()
           .Append(grid)
           .Append(data)
           .Append(test::Surfer7GridSection({.rows = 9, .columns = 9}))
           .Append(test::Surfer7DataSection(std::vector<double>(81, 42.0))),
       100},
  };
  for (const Case& c : cases) {
    MessageLog log;
    GridImport grid7(log.Sink());
    ASSERT_TRUE(grid7.LoadGrid(test::WriteFile(std::string("s7_") + c.name, c.file))) << c.name;
    EXPECT_TRUE(log.texts.empty()) << c.name;
    EXPECT_EQ(grid7.formatCode, kFormatSurfer7);
    // Both counts are asserted before the loops below call Node, which would otherwise reach
    // outside a smaller grid.
    ASSERT_EQ(grid7.nx, 3u) << c.name;
    ASSERT_EQ(grid7.ny, 2u) << c.name;
    // The section gives the lower left node, a spacing and counts, so the far edges are derived: 5
    // + 2 * 0.5 = 6 in x and -3 + 1 * 2 = -1 in y.
    EXPECT_EQ(grid7.xmax, 6.0);
    EXPECT_EQ(grid7.ymax, -1.0);
    // The nodes run from -1 to 1.5, a span of 2.5, so a range of 1 cannot have been measured from
    // them.
    EXPECT_EQ(grid7.zrange, 1.0);
    for (std::uint32_t r = 0; r < 2; ++r) {
      for (std::uint32_t col = 0; col < 3; ++col) {
        EXPECT_EQ(grid7.Node(col, r), static_cast<float>(values[r * 3 + col])) << c.name;
      }
    }
    const Moments m = MomentsOf(values);
    ExpectClose(grid7.zmean, m.mean);
    ExpectClose(grid7.zstddev, m.stddev);
  }
}

TEST(Surfer7Reader, BlankIsExactEquality) {
  const double blank = 123.25;
  // One double step above the blank. Narrowed to float it becomes 123.25 again, so the blank test
  // has to be made on the double: made after narrowing it would count three blanks instead of two.
  const double nextToBlank = std::nextafter(blank, 200.0);
  const double tiny = 1e-300;  // below float range: an ordinary node that becomes 0 in data
  const std::vector<double> values = {blank, nextToBlank, -7.0, tiny, 1e20, blank};
  test::Surfer7Grid g{.rows = 2, .columns = 3, .zMin = 0, .zMax = 1, .blank = blank};
  GridImport grid;
  ASSERT_TRUE(grid.LoadGrid(test::WriteFile(
      "s7_blank",
      test::Surfer7Header().Append(test::Surfer7GridSection(g)).Append(test::Surfer7DataSection(values)))));
  EXPECT_EQ(grid.blankCount, 2u);
  EXPECT_EQ(grid.blankValue, blank);
  EXPECT_EQ(grid.Node(0, 0), kBlankNode);
  EXPECT_EQ(grid.Node(1, 0), static_cast<float>(nextToBlank));
  EXPECT_EQ(grid.Node(2, 0), -7.0f);
  EXPECT_EQ(grid.Node(0, 1), 0.0f);
  EXPECT_EQ(grid.Node(1, 1), 1e20f);
  EXPECT_EQ(grid.Node(2, 1), kBlankNode);
  EXPECT_EQ(grid.zmin, 0.0);  // -7 lies below zMin; the grid section's value stays
  // The node 1e20 does not raise this limit either. Surfer 6 differs: there, nodes outside the
  // header's limits widen them.
  EXPECT_EQ(grid.zmax, 1.0);
  // The expected moments use the doubles from the file, not the narrowed nodes; tiny counts as a
  // fourth value although its node is 0.
  const Moments m = MomentsOf({nextToBlank, -7.0, tiny, 1e20});
  ExpectClose(grid.zmean, m.mean);
  EXPECT_NEAR(grid.zstddev, m.stddev, 1e-12 * m.stddev);
}

TEST(Surfer7Reader, NodesNoFloatHoldsAreBlankAndSingleNodes) {
  struct Case {
    const char* name;
    // The first value is blank in every case, which is what the check of Node(0, 0) relies on.
    // 1e39 is an ordinary double but lies above the largest float, about 3.4e38.
    std::vector<double> values;  // 2 x 2, blank 1.70141e38
    std::uint32_t blanks;
    double mean;  // of the other nodes (one node: itself)
  } cases[] = {
      {"nan_node", {std::nan(""), 1, 2, 3}, 1, 2.0},
      {"infinite_nodes", {-HUGE_VAL, 1, 3, HUGE_VAL}, 2, 2.0},
      {"beyond_float_range", {-1e300, 4, 8, 1e39}, 2, 6.0},
      {"one_node", {1.70141e38, 1.70141e38, 5, 1.70141e38}, 3, 5.0},
  };
  for (const Case& c : cases) {
    GridImport grid;
    ASSERT_TRUE(grid.LoadGrid(test::WriteFile(std::string("s7_") + c.name,
                                              test::Surfer7Header()
                                                  .Append(test::Surfer7GridSection({.rows = 2, .columns = 2}))
                                                  .Append(test::Surfer7DataSection(c.values)))));
    EXPECT_EQ(grid.blankCount, c.blanks) << c.name;
    EXPECT_EQ(grid.Node(0, 0), kBlankNode) << c.name;
    // Exact equality holds because the remaining nodes are small whole numbers with whole means,
    // such as (4 + 8) / 2 = 6.
    EXPECT_EQ(grid.zmean, c.mean) << c.name;
    // With a single node, dividing by n - 1 would give 0 / 0; the reader must end with a finite
    // deviation all the same.
    EXPECT_TRUE(std::isfinite(grid.zstddev)) << c.name;
  }
}

TEST(Surfer7Reader, DeclinesOtherFormatsSilently) {
  // "DSR" is one letter short of the tag and is declined, whereas the full tag "DSRB" with nothing
  // after it is a failure in the next test.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", Bytes()},
      {"short", Bytes().Raw("DSR")},
      {"surfer6", test::Surfer6(2, 2, 0, 1, 0, 1, 0, 1, {0, 0, 0, 0})},
      {"surfer_ascii", Bytes().Raw("DSAA\n2 2\n")},
  };
  for (const auto& [name, bytes] : cases) {
    MessageLog log;
    GridImport grid(log.Sink());
    EXPECT_EQ(grid.ReadSurfer7Grid(test::WriteFile(std::string("s7_other_") + name, bytes)), kReaderDeclined);
    EXPECT_TRUE(log.texts.empty()) << name;
  }
}

// Files with the header tag that hold no usable grid fail the load with a message naming the file.
TEST(Surfer7Reader, FailsFilesWithoutAUsableGrid) {
  const Bytes grid = test::Surfer7GridSection({});
  const Bytes data = test::Surfer7DataSection(Ramp(6));
  // A length of -8 is the telling negative one: tag and length take 8 bytes, so adding it would
  // lead back to the start of the same section. In grid_then_faults the data section is present
  // but does not come straight after the grid, which counts as having none. The NaN spacing needs
  // a test of its own kind, because NaN <= 0 is false.
  struct Case {
    const char* name;
    Bytes file;
    const char* says;
  } cases[] = {
      {"header_only", test::Surfer7Header(), "no grid section"},
      {"tag_only", Bytes().Raw("DSRB"), "no grid section"},
      {"faults_only", test::Surfer7Header().Append(test::Surfer7Faults()), "no grid section"},
      {"data_without_grid", test::Surfer7Header().Append(data), "no grid section"},
      {"grid_off_the_4_byte_steps", test::Surfer7Header().Raw("xyzzy!").Append(grid).Append(data),
       "no grid section"},
      {"grid_without_data", test::Surfer7Header().Append(grid), "no data section"},
      {"grid_then_faults", test::Surfer7Header().Append(grid).Append(test::Surfer7Faults()).Append(data),
       "no data section"},
      {"negative_length", test::Surfer7Header().Raw("FLTI").I32(-8).Append(grid).Append(data),
       "negative length"},
      {"grid_cut_short", test::Surfer7Header().Append(grid.Prefix(50)), "cut short"},
      {"one_row", test::Surfer7Header().Append(test::Surfer7GridSection({.rows = 1})).Append(data),
       "fewer than 2"},
      {"negative_columns",
       test::Surfer7Header().Append(test::Surfer7GridSection({.columns = -3})).Append(data), "negative"},
      {"zero_spacing", test::Surfer7Header().Append(test::Surfer7GridSection({.xSize = 0})).Append(data),
       "spacing"},
      {"negative_spacing", test::Surfer7Header().Append(test::Surfer7GridSection({.ySize = -1})).Append(data),
       "spacing"},
      {"nan_spacing",
       test::Surfer7Header().Append(test::Surfer7GridSection({.xSize = std::nan("")})).Append(data),
       "spacing"},
      {"nan_origin",
       test::Surfer7Header().Append(test::Surfer7GridSection({.xLL = std::nan("")})).Append(data), "origin"},
  };
  for (const Case& c : cases) {
    MessageLog log;
    GridImport grid7(log.Sink());
    const std::string path = test::WriteFile(std::string("s7_bad_") + c.name, c.file);
    EXPECT_FALSE(grid7.LoadGrid(path)) << c.name;
    // A failed load must leave the object without a format and without a grid in memory.
    EXPECT_EQ(grid7.formatCode, kFormatNone);
    EXPECT_FALSE(grid7.inMemory);
    ASSERT_EQ(log.texts.size(), 1u) << c.name;
    ExpectNamesFileAndReason(log.texts[0], path, c.says);
  }
}

TEST(Surfer7Reader, AFileCutShortInsideARowFailsTheLoad) {
  const Bytes full = test::Surfer7Header()
                         .Append(test::Surfer7GridSection({.rows = 3, .columns = 4}))
                         .Append(test::Surfer7DataSection(Ramp(12)));
  // A row of four doubles takes 32 bytes and the nodes start at byte 100, so the whole file has
  // 196. The cuts fall before any node, inside the first node, at 140 after one node of the second
  // row, and at 195, one byte short.
  for (std::size_t cut : {100u, 100u + 7u, 100u + 32u + 8u, 100u + 95u}) {
    MessageLog log;
    GridImport grid(log.Sink());
    const std::string path = test::WriteFile("s7_cut", full.Prefix(cut));
    EXPECT_FALSE(grid.LoadGrid(path)) << cut;
    ExpectEndsAt(log, path, cut);
    EXPECT_FALSE(grid.inMemory);
  }
}

// ---------------------------------------------------------------------------------------------
// Geosoft

TEST(GeosoftReader, VectorOrientation) {
  // The same element block read as rows (any KX but -1) and as columns (KX -1).
  const std::vector<std::int16_t> elements = {1, 2, 3, 4, 5, 6};
  // A vector has three elements 0.5 apart, and the two vectors lie 2 apart. With KX -1 the vectors
  // become columns, so counts and spacings change places: nx = 2 with dx = 2, and ny = 3 with dy =
  // 0.5.
  struct Case {
    std::int32_t kx;
    std::uint32_t nx, ny;
    double dx, dy;
  } cases[] = {{1, 3, 2, 0.5, 2.0}, {0, 3, 2, 0.5, 2.0}, {7, 3, 2, 0.5, 2.0}, {-1, 2, 3, 2.0, 0.5}};
  for (const Case& c : cases) {
    GridImport grid;
    const test::GeosoftHeader h{.ne = 3, .nv = 2, .kx = c.kx, .de = 0.5, .dv = 2.0, .x0 = -4, .y0 = 8};
    ASSERT_TRUE(grid.LoadGrid(test::WriteFile("geosoft_kx", test::Geosoft(h, elements)))) << c.kx;
    EXPECT_EQ(grid.formatCode, kFormatGeosoft);
    EXPECT_EQ(grid.nx, c.nx) << c.kx;
    EXPECT_EQ(grid.ny, c.ny) << c.kx;
    EXPECT_EQ(grid.dx, c.dx);
    EXPECT_EQ(grid.dy, c.dy);
    EXPECT_EQ(grid.xmin, -4.0);
    EXPECT_EQ(grid.ymin, 8.0);
    // The origin stays put whatever the orientation, but the far corner moves: x ends at -4 + 2 *
    // 0.5 = -3 for rows and at -4 + 1 * 2 = -2 for columns.
    EXPECT_EQ(grid.xmax, -4.0 + (c.nx - 1) * c.dx);
    EXPECT_EQ(grid.ymax, 8.0 + (c.ny - 1) * c.dy);
    for (std::uint32_t v = 0; v < 2; ++v) {
      for (std::uint32_t e = 0; e < 3; ++e) {
        const float expected = elements[v * 3 + e];
        // Element 0 of vector 1 has the value 4: as rows it is Node(0, 1), as columns Node(1, 0).
        EXPECT_EQ(c.kx == -1 ? grid.Node(v, e) : grid.Node(e, v), expected) << c.kx << " " << v << " " << e;
      }
    }
  }
}

TEST(GeosoftReader, ElementsBecomeElevations) {
  // A node is element / zmult + zbase: with 2 and 10, element 5 gives 12.5 and -32766 gives
  // -16373. Signed -32767 and -32768 are both dummies, and -32766 is the lowest real element. Read
  // unsigned, the bits of -32768 are an ordinary 32768. A negative multiplier turns the order
  // round, so the largest element, 8, gives zmin -2.
  struct Case {
    const char* name;
    test::GeosoftHeader header;  // 3 x 2
    std::vector<std::int16_t> elements;
    std::vector<float> nodes;  // vector after vector
    std::uint32_t blanks;
    double zmin, zmax;
  } cases[] = {
      {"base_and_multiplier",
       {.zbase = 10, .zmult = 2},
       {5, -32766, 0, -32767, -32768, 1},
       {12.5f, -16373.0f, 10.0f, kMarker, kMarker, 10.5f},
       2,
       -16373.0,
       12.5},
      // The sign flag 0 marks unsigned elements: the bits of -1 are 65535, the dummy.
      {"unsigned_flag_reads_unsigned",
       {.sf = 0},
       {-1, 32767, 0, 1, 2, -32768},
       {kMarker, 32767, 0, 1, 2, 32768},
       1,
       0,
       32768},
      {"negative_multiplier", {.zbase = 0, .zmult = -4}, {8, 4, 0, 0, 0, 0}, {-2, -1, 0, 0, 0, 0}, 0, -2, 0},
      {"all_blank",
       {},
       {-32767, -32768, -32767, -32767, -32768, -32768},
       std::vector<float>(6, kMarker),
       6,
       1e39,
       -1e39},
  };
  for (const Case& c : cases) {
    GridImport grid;
    ASSERT_TRUE(
        grid.LoadGrid(test::WriteFile(std::string("geosoft_") + c.name, test::Geosoft(c.header, c.elements))))
        << c.name;
    std::vector<double> kept;
    for (std::uint32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(grid.Node(i % 3, i / 3), c.nodes[i]) << c.name << " " << i;
      if (c.nodes[i] != kMarker) kept.push_back(c.nodes[i]);
    }
    EXPECT_EQ(grid.blankCount, c.blanks) << c.name;
    EXPECT_EQ(grid.zmin, c.zmin) << c.name;
    EXPECT_EQ(grid.zmax, c.zmax) << c.name;
    // With every node blank the limits stay crossed at 1e39 and -1e39, so the range expected there
    // is negative, -2e39.
    EXPECT_EQ(grid.zrange, c.zmax - c.zmin) << c.name;
    EXPECT_EQ(grid.zbase, c.header.zbase);
    EXPECT_EQ(grid.zmult, c.header.zmult);
    // Of these cases only all_blank gets to the else branch, with no node left. MomentsOf cannot
    // serve there, and the object is expected to show mean 0 and deviation 1.
    if (kept.size() > 1) {
      const Moments m = MomentsOf(kept);
      ExpectClose(grid.zmean, m.mean);
      ExpectClose(grid.zstddev, m.stddev);
    } else {
      EXPECT_EQ(grid.zmean, 0.0);
      EXPECT_EQ(grid.zstddev, 1.0);
    }
  }
}

TEST(GeosoftReader, DeclinesOtherFilesSilently) {
  // With no tag letters to go by, the header's own fields decide: an element size of 3 or a sign
  // flag of 4 means another format. Nineteen bytes are declined, while the 40-byte cut in the next
  // test is reported as a header cut short.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"short", test::Geosoft({}, {}).Prefix(19)},
      {"element_size_3", test::Geosoft({.es = 3}, {})},
      {"sign_flag_4", test::Geosoft({.sf = 4}, {})},
      {"surfer6", test::Surfer6(3, 2, 0, 1, 0, 1, 0, 1, std::vector<float>(6))},
      {"surfer_ascii", Bytes().Raw("DSAA\n3 2\n0 1\n0 1\n0 1\n1 2 3\n4 5 6\n")},
  };
  for (const auto& [name, bytes] : cases) {
    MessageLog log;
    GridImport grid(log.Sink());
    EXPECT_EQ(grid.ReadGeosoftGrid(test::WriteFile(std::string("geosoft_other_") + name, bytes)),
              kReaderDeclined)
        << name;
    EXPECT_TRUE(log.texts.empty()) << name;
  }
}

TEST(GeosoftReader, RefusesUnsoundHeaders) {
  // Elements are divided by the multiplier, so 0 has no result and 1e-40 turns the element 1 into
  // 1e40, above the largest float. A base of -1e39 puts nodes past the float range by itself.
  struct Case {
    const char* name;
    test::GeosoftHeader header;
    const char* says;
  } cases[] = {
      {"zero_multiplier", {.zmult = 0}, "ZMULT is 0"},
      {"nan_multiplier", {.zmult = std::nan("")}, "finite"},
      {"tiny_multiplier", {.zmult = 1e-40}, "beyond the float range"},
      {"huge_base", {.zbase = -1e39}, "beyond the float range"},
      {"infinite_base", {.zbase = 1.0 / 0.0}, "finite"},
      {"negative_elements", {.ne = -3}, "negative"},
      {"negative_vectors", {.nv = -1}, "negative"},
      {"one_vector", {.nv = 1}, "fewer than 2"},
      {"zero_spacing", {.de = 0}, "spacing"},
      {"negative_spacing", {.dv = -2}, "spacing"},
  };
  for (const Case& c : cases) {
    MessageLog log;
    GridImport grid(log.Sink());
    const std::string path = test::WriteFile(std::string("geosoft_bad_") + c.name,
                                             test::Geosoft(c.header, std::vector<std::int16_t>(6, 1)));
    EXPECT_FALSE(grid.LoadGrid(path)) << c.name;
    EXPECT_FALSE(grid.inMemory);
    ASSERT_EQ(log.texts.size(), 1u) << c.name;
    ExpectNamesFileAndReason(log.texts[0], path, c.says);
  }
  MessageLog log;
  GridImport grid(log.Sink());
  EXPECT_EQ(grid.ReadGeosoftGrid(test::WriteFile("geosoft_cut_header", test::Geosoft({}, {}).Prefix(40))),
            kReaderFailed);
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_NE(log.texts[0].find("cut short"), std::string::npos);
}

TEST(GeosoftReader, AFileCutShortInsideAVectorFailsTheLoad) {
  const Bytes full = test::Geosoft({.ne = 4, .nv = 3}, std::vector<std::int16_t>(12, 9));
  // Four 2-byte elements make a vector of 8 bytes after the 512-byte header, 536 bytes in all. The
  // cuts fall before any element, inside the first one, at 523 in the middle of the second
  // vector's second element, and at 535, one byte short.
  for (std::size_t cut : {512u, 513u, 512u + 8u + 3u, 512u + 23u}) {
    MessageLog log;
    GridImport grid(log.Sink());
    const std::string path = test::WriteFile("geosoft_cut", full.Prefix(cut));
    EXPECT_FALSE(grid.LoadGrid(path)) << cut;
    ExpectEndsAt(log, path, cut);
    EXPECT_FALSE(grid.inMemory);
    EXPECT_EQ(grid.formatCode, kFormatNone);
  }
}

// ---------------------------------------------------------------------------------------------
// All three

TEST(BinaryReaders, AFileThatCannotBeOpenedIsReportedOnce) {
  MessageLog log;
  GridImport grid(log.Sink());
  const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/test-grids/no such file.grd";
  EXPECT_FALSE(grid.LoadGrid(path));
  // Comparing the whole list checks the number of messages and the exact text at once.
  EXPECT_EQ(log.texts,
            std::vector<std::string>{messages::kErrorOpeningFile + path + ": No such file or directory"});
  EXPECT_EQ(grid.formatCode, kFormatNone);
  // Each reader gets its own object and log, so the count of one is per reader. A file that cannot
  // be opened is a failure, not a decline, even though no reader has seen its contents.
  for (auto reader :
       {&GridImport::ReadSurfer7Grid, &GridImport::ReadSurfer6BinaryGrid, &GridImport::ReadGeosoftGrid}) {
    MessageLog one;
    GridImport direct(one.Sink());
    EXPECT_EQ((direct.*reader)(path), kReaderFailed);
    EXPECT_EQ(one.texts.size(), 1u);
  }
}

// A second load on the same object releases the first grid and takes the new one whole.
TEST(BinaryReaders, LoadingAgainReplacesTheGrid) {
  GridImport grid;
  // The first grid is larger both ways, 4 x 5 against 2 x 3, and of another format, so a count,
  // node or code left from it would show below.
  ASSERT_TRUE(grid.LoadGrid(
      test::WriteFile("again_geosoft", test::Geosoft({.ne = 4, .nv = 5}, std::vector<std::int16_t>(20, 3)))));
  ASSERT_TRUE(
      grid.LoadGrid(test::WriteFile("again_s6", test::Surfer6(2, 3, 0, 1, 0, 2, 0, 1, {1, 2, 3, 4, 5, 6}))));
  EXPECT_EQ(grid.formatCode, kFormatSurfer6);
  EXPECT_EQ(grid.nx, 2u);
  EXPECT_EQ(grid.ny, 3u);
  EXPECT_EQ(grid.Node(1, 2), 6.0f);
  // 21 / 6 = 3.5. Had the twenty 3s of the first load stayed in the sums, the mean would be 81 /
  // 26, about 3.1.
  EXPECT_EQ(grid.zmean, 3.5);
}

}  // namespace
}  // namespace crustdens
