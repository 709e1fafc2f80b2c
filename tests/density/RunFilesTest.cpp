// The run's file plumbing: line reading (mark, line ends, refills), the output line format and
// write errors, and file identity.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/SameFile.h"
#include "density/LineReader.h"
#include "density/OutputFile.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

// Checks how text files are split into lines, how cell lines are formatted and written, and when
// two paths count as one file. The reader tests write exact bytes to a file and loop on AtEnd and
// ReadLine, with buffers as small as three bytes. The output tests compare CellLine with printf,
// then compare a written file with the same lines joined in memory. The failure tests look at both
// the returned bool and the errno value kept in Error.
fs::path TempFolder() { return crustdens::testfiles::FreshTestFolder("crustdens_"); }

// Binary mode keeps CR and LF as given. The temporary stream closes at the end of the statement,
// so the bytes are in the file before a test opens it.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using crustdens::testfiles::ReadBytes;

// AtEnd is asked before each ReadLine, so an empty file, or one holding just a mark, gives no
// lines, and a final line end adds no empty line.
std::vector<std::string> ReadAllLines(const fs::path& path, std::size_t bufferSize) {
  LineReader reader(bufferSize);
  EXPECT_TRUE(reader.Open(path.string()));
  std::vector<std::string> lines;
  std::string line;
  while (!reader.AtEnd()) {
    reader.ReadLine(line);
    lines.push_back(line);
  }
  // The mark and the line ends are absent from the lines but still count as bytes read.
  EXPECT_EQ(reader.BytesRead(), reader.Size());
  EXPECT_EQ(reader.Error(), 0);
  // Once exhausted, the reader gives the empty text.
  reader.ReadLine(line);
  EXPECT_EQ(line, "");
  return lines;
}

TEST(LineReader, MarksAndLineEnds) {
  using Lines = std::vector<std::string>;
  // A CR followed by LF is one line end, while two CRs are two: "a\r\rb" has an empty line in the
  // middle. In "a\n\r\nb" the LF ends "a" and the CR LF ends an empty line.
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {"\xEF\xBB\xBF"
       "a\nb",
       {"a", "b"}},
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB\xBF\r\n", {""}},
      {"", {}},
      {"x\xEF\xBB\xBF", {"x\xEF\xBB\xBF"}},  // a mark inside the file is text
      {"\xEF\xBB", {"\xEF\xBB"}},
      {"long line with several words\r\nnext\rlast", {"long line with several words", "next", "last"}},
  };
  const fs::path file = TempFolder() / "lines.txt";
  for (const Case& c : cases) {
    WriteBytes(file, c.bytes);
    // Small buffers cut lines, marks and CR LF pairs across refills.
    for (std::size_t size : {3, 4, 5, 7, 64, 65536}) {
      // With 3 bytes a buffer, "a\n\r\nb" has its CR as the third byte and the matching LF as the
      // fourth. Taking that LF for a second line end would add another empty line.
      EXPECT_EQ(ReadAllLines(file, size), c.lines) << "buffer " << size << " bytes: \"" << c.bytes << '"';
    }
  }
}

TEST(LineReader, LongLinesKeepTheirStart) {
  const fs::path file = TempFolder() / "long.txt";
  WriteBytes(file, "0123456789abcdef\r\nshort\n" + std::string(100, 'x') + "\rend");
  for (std::size_t size : {3, 5, 64}) {
    // The second argument limits the bytes kept of a line: the 16 characters of the first line
    // come back as "0123456789".
    LineReader reader(size, 10);
    ASSERT_TRUE(reader.Open(file.string()));
    std::vector<std::string> lines;
    std::string line;
    while (!reader.AtEnd()) {
      reader.ReadLine(line);
      lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"0123456789", "short", std::string(10, 'x'), "end"}));
    // The dropped ends of long lines are still consumed and counted, up to all 128 bytes of the
    // file.
    EXPECT_EQ(reader.BytesRead(), reader.Size());
  }
}

// A line longer than the limit is marked as cut; one of exactly the limit is not.
TEST(LineReader, LinesPastTheLimitAreMarked) {
  const fs::path file = TempFolder() / "limit.txt";
  // The lines have 10, 11, 5 and 25 characters against a limit of 10. The CR LF after the first
  // does not count towards its length, and the last is cut although no line end follows it.
  WriteBytes(file, std::string(10, 'a') + "\r\n" + std::string(11, 'b') + "\nshort\n" + std::string(25, 'c'));
  const std::vector<bool> expected = {false, true, false, true};
  for (std::size_t size : {3, 5, 64}) {
    LineReader reader(size, 10);
    ASSERT_TRUE(reader.Open(file.string()));
    std::vector<bool> cut;
    std::string line;
    while (!reader.AtEnd()) {
      reader.ReadLine(line);
      // LineCut speaks of the line just read, so it goes back to false for "short" after the cut
      // line before it.
      cut.push_back(reader.LineCut());
    }
    EXPECT_EQ(cut, expected) << "buffer " << size;
  }
}

TEST(LineReader, MissingFileGivesTheSystemsReason) {
  LineReader reader;
  EXPECT_FALSE(reader.Open((TempFolder() / "absent.dat").string()));
  EXPECT_EQ(reader.Error(), ENOENT);
  // A failed Open leaves the reader at its end, so a loop on AtEnd does not start.
  EXPECT_TRUE(reader.AtEnd());
}

TEST(OutputFile, ExampleLineIs57Characters) {
  const std::string line = CellLine(0.5, 89.5, -1234.5, 2.71);
  EXPECT_EQ(line, "     0.50000000     89.50000000    -1234.500        2.710\n");
  // Fields of 15, 15, 12 and 12 characters with three spaces between them make 57; the line feed
  // is the one more.
  EXPECT_EQ(line.size(), 57u + 1u);
  EXPECT_EQ(kOutputHeader.size(), 57u + 1u);
  // Each title ends at the last column of its number.
  EXPECT_EQ(kOutputHeader.find("Lon[deg]") + 8, 15u);
  EXPECT_EQ(kOutputHeader.find("Lat[deg]") + 8, 31u);
  EXPECT_EQ(kOutputHeader.find("bot_water") + 9, 44u);
  EXPECT_EQ(kOutputHeader.find("Dens") + 4, 57u);
}

// The C library's printf in the "C" locale is the reference for the fixed format.
TEST(OutputFile, MatchesPrintfInTheCLocale) {
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  // Among these, -0.0 and -0.0000000049 both print as zero with a minus sign, and 1e20 needs 30
  // characters with eight decimals, so it overflows its 15 columns instead of being cut.
  const double values[] = {0.0,         -0.0,       0.5,     -179.5,    89.5,         1e-9,
                           0.123456785, 2.6665,     -1234.5, 1234567.5, -12345678.25, 1e9,
                           1e20,        -2.0004999, 0.0005,  999.9995,  6371001.0,    -0.0000000049};
  for (double a : values) {
    for (double b : {values[2], values[6], values[13]}) {
      char reference[256];
      std::snprintf(reference, sizeof reference, "%15.8f %15.8f %12.3f %12.3f\n", a, b, a, b);
      EXPECT_EQ(CellLine(a, b, a, b), reference);
    }
  }
}

TEST(OutputFile, HeaderAndCellsReachTheFile) {
  const fs::path file = TempFolder() / "out.dat";
  OutputFile out;
  ASSERT_TRUE(out.Open(file.string()));
  EXPECT_TRUE(out.WriteHeader());
  std::string expected(kOutputHeader);
  for (int i = 0; i < 5000; ++i) {  // more than one buffer's worth
    EXPECT_TRUE(out.WriteCell(i * 0.5, -i * 0.25, i, 2.5));
    expected += CellLine(i * 0.5, -i * 0.25, i, 2.5);
  }
  // Close comes before the comparison because lines may still be in the buffer until then.
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(ReadBytes(file), expected);
}

TEST(OutputFile, FullDeviceIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is absent on this system";
  OutputFile out;
  ASSERT_TRUE(out.Open("/dev/full"));
  // The results of these two writes are not checked: so little text can wait in the buffer, and
  // the error then shows at Close.
  out.WriteHeader();
  out.WriteCell(0.5, 89.5, -1234.5, 2.71);
  EXPECT_FALSE(out.Close());
  EXPECT_EQ(out.Error(), ENOSPC);
  // Many lines fail at the first refill, before the close.
  OutputFile many;
  ASSERT_TRUE(many.Open("/dev/full"));
  bool failed = false;
  for (int i = 0; i < 100000 && !failed; ++i) failed = !many.WriteCell(0.5, 89.5, -1234.5, 2.71);
  EXPECT_TRUE(failed);
  // Close also fails when an earlier write has failed, so checking it alone is enough to notice a
  // lost line.
  EXPECT_FALSE(many.Close());
}

TEST(OutputFile, MissingFolderCannotBeOpened) {
  OutputFile out;
  EXPECT_FALSE(out.Open((TempFolder() / "no_such_folder" / "out.dat").string()));
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(out.Error(), ENOENT);
}

TEST(SameFile, HoweverThePathIsWritten) {
  const fs::path folder = TempFolder();
  const fs::path file = folder / "model.dat";
  WriteBytes(file, "1\n");
  // The same bytes as model.dat, so comparing contents would wrongly match the two.
  WriteBytes(folder / "other.dat", "1\n");
  fs::create_directories(folder / "sub");
  fs::create_symlink(file, folder / "link.dat");
  fs::create_hard_link(file, folder / "hard.dat");
  // The relative paths below resolve against the current folder, which belongs to the whole
  // process and is therefore put back at the end.
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  struct Case {
    std::string other;
    bool same;
  } cases[] = {
      {file.string(), true},
      {"model.dat", true},
      {"./model.dat", true},
      {"sub/../model.dat", true},
      {(folder / "." / "model.dat").string(), true},
      {"link.dat", true},
      {"hard.dat", true},
      {"other.dat", false},
      {"absent.dat", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameFile(file.string(), c.other), c.same) << c.other;
  // Equal path texts are not enough: a file that does not exist is not the same as itself.
  EXPECT_FALSE(SameFile("absent.dat", "absent.dat"));
  fs::current_path(previous);
}

}  // namespace
}  // namespace crustdens
