// Reading a run's output file back for the map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "map/RunOutputCells.h"

namespace crustdens {
namespace {

// Feeds ReadRunOutputCells a stored fixture, short texts and paths that cannot be read as a run's
// output, and compares the cells it returns or the error text. WriteTemp supplies the texts: it
// writes one to a file, closes it and returns the path, which the calling test passes to the
// reader and then removes. The process id in the name keeps test processes that run at the same
// time off each other's files.
std::string WriteTemp(const std::string& name, const std::string& text) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("crustdens_map_" + std::to_string(getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

TEST(ReadRunOutputCells, SmallRunFixture) {
  std::vector<MapCell> cells;
  std::string error;
  ASSERT_TRUE(ReadRunOutputCells(std::string(CRUSTDENS_TEST_DATA) + "/map/small-run.dat", cells, error))
      << error;
  // South to north, west to east.
  ASSERT_EQ(cells.size(), 6u);
  // Latitude orders first and longitude second, so the cell at 31.5 east follows the one at 28.5
  // on the southern row. The exact comparison of doubles needs the reader to return the same value
  // as the literal.
  EXPECT_EQ(cells[0].lon, 28.5);
  EXPECT_EQ(cells[0].lat, 28.5);
  EXPECT_EQ(cells[0].density, 2.6);
  EXPECT_EQ(cells[1].lon, 31.5);
  EXPECT_EQ(cells[1].density, 3.0);
  EXPECT_EQ(cells[2].density, 2.392);
  EXPECT_EQ(cells[5].lon, 29.5);
  EXPECT_EQ(cells[5].lat, 31.5);
  EXPECT_EQ(cells[5].density, 2.6);
}

TEST(ReadRunOutputCells, Cases) {
  const std::string header = "       Lon[deg]        Lat[deg]    bot_water         Dens\n";
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    // Compared only where ok is true. In the row with cells off the globe, 1e20 and 95.5 are
    // dropped and the two lines at 0.5 0.5 share a cell, which leaves 1.
    std::size_t cells;
    const char* errorPart;
  } cases[] = {
      {"header only", header, true, 0, ""},
      {"empty file", "", true, 0, ""},
      {"CRLF and blank lines", header + "   1.5   2.5   -3.0   2.7\r\n\r\n  \n -1.5 -2.5 0 2.8\r\n", true, 2,
       ""},
      {"no header", "1.5 2.5 -3.0 2.7\n", true, 1, ""},
      {"one cell per degree cell, none off the globe",
       header + "1e20 0.5 0 2.7\n0.5 95.5 0 2.7\n0.5 0.5 0 2.7\n0.5 0.5 0 2.8\n", true, 1, ""},
      {"short line", header + "1.5 2.5 -3.0 2.7\n1.5 2.5 -3.0\n", false, 0, "line 3"},
      {"long line", header + "1.5 2.5 -3.0 2.7 9\n", false, 0, "line 2"},
      {"comma decimal", header + "1,5 2,5 -3,0 2,7\n", false, 0, "line 2"},
      {"text", header + "1.5 2.5 -3.0 abc\n", false, 0, "line 2"},
  };
  // The cases share one file name, which works because each case rewrites the file and removes it
  // before the next. EXPECT instead of ASSERT lets the loop reach the removal after a mismatch.
  for (const Case& c : cases) {
    const std::string path = WriteTemp("cells.dat", c.text);
    std::vector<MapCell> cells;
    std::string error;
    EXPECT_EQ(ReadRunOutputCells(path, cells, error), c.ok) << c.name << ": " << error;
    if (c.ok) {
      EXPECT_EQ(cells.size(), c.cells) << c.name;
    } else {
      EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.name << ": " << error;
    }
    std::filesystem::remove(path);
  }
}

// Four 0.5-degree cells of one degree: all four with the run's cell size, one as 1-degree cells.
TEST(ReadRunOutputCells, OneCellPerCellOfTheGivenSize) {
  // The first line is just "h" and the read still succeeds, so a header needs no particular
  // wording.
  const std::string path = WriteTemp(
      "half.dat", "h\n10.25 45.25 0 2.1\n10.75 45.25 0 2.2\n10.25 45.75 0 2.3\n10.75 45.75 0 2.4\n");
  // The result of OfSize is dereferenced unchecked, so list only sizes for which it yields a grid.
  for (const auto& [size, kept] : {std::pair{0.5, 4u}, std::pair{1.0, 1u}}) {
    std::vector<MapCell> cells;
    std::string error;
    ASSERT_TRUE(ReadRunOutputCells(path, cells, error, nullptr, *CellGrid::OfSize(size))) << error;
    EXPECT_EQ(cells.size(), kept) << size;
  }
  std::filesystem::remove(path);
}

TEST(ReadRunOutputCells, MissingFileIsReported) {
  std::vector<MapCell> cells;
  std::string error;
  EXPECT_FALSE(ReadRunOutputCells("/nonexistent/dir/out.dat", cells, error));
  EXPECT_EQ(error, "Cannot open output data file /nonexistent/dir/out.dat: No such file or directory");
}

// What cannot be read as lines is an error, never an empty map.
TEST(ReadRunOutputCells, UnreadableInputsAreReported) {
  struct Case {
    const char* path;
    const char* errorPart;
  } cases[] = {
      {"/", "Cannot read output data file /: Is a directory"},
      {"/dev/zero", "/dev/zero line 1: longer than any line of a run's output"},
  };
  for (const Case& c : cases) {
    std::vector<MapCell> cells;
    std::string error;
    EXPECT_FALSE(ReadRunOutputCells(c.path, cells, error)) << c.path;
    EXPECT_EQ(error, c.errorPart);
    EXPECT_TRUE(cells.empty());
  }
}

}  // namespace
}  // namespace crustdens
