// CRUST1.0 import: a synthetic model in the CRUST1.0 layout checked cell by cell against a
// literal decimal-shift of its text, files of the wrong shape refused with nothing written, and
// the real model files beside the project.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "MessageLog.h"
#include "TestFiles.h"
#include "density/Crust1Import.h"
#include "density/Records.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

using test::MessageLog;

// A fresh, empty folder per test under the build tree.
fs::path Folder(const std::string& name) {
  // Emptying the folder first keeps a previous run's output from passing for this one's. The
  // refusal test compares the whole folder listing, so a single leftover file would fail it. Two
  // tests must not share a name, since the later one would delete the earlier one's files.
  const fs::path dir = fs::path(CRUSTDENS_BINARY_DIR) / "crust1_import" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Runs of blanks count as one separator, and an empty or blank line gives an empty vector.
std::vector<std::string> Split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string token; in >> token;) out.push_back(token);
  return out;
}

// Only the newline is dropped, so a carriage return would stay in the string. A file that cannot
// be opened gives an empty vector, which the callers' size checks then catch.
std::vector<std::string> Lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Kilometres with two decimals ("-3.69", "0.00") to whole metres, done on the text.
long KmTextToMetres(const std::string& km) {
  // The sign is taken off before the digits are read because "-0.50" has a whole part of 0, which
  // cannot carry a minus. "-3.69" becomes 3 * 1000 + 69 * 10 = 3690, then -3690. No floating point
  // is involved, so the expected values owe nothing to rounding.
  const bool negative = km[0] == '-';
  const std::string digits = km.substr(negative ? 1 : 0);
  const std::size_t dot = digits.find('.');
  // The point and exactly two decimals make three characters; the factor of 10 on the decimals is
  // right only for that shape.
  EXPECT_EQ(digits.size() - dot, 3u) << km;
  const long metres = std::stol(digits.substr(0, dot)) * 1000 + std::stol(digits.substr(dot + 1)) * 10;
  return negative ? -metres : metres;
}

// The centre of the degree [low, low + 1] as text: -180 gives "-179.5", -1 gives "-0.5".
std::string CentreText(int low) {
  // Working with twice the centre keeps this in integers: low = -180 gives -359, and 359 / 2 is
  // 179. The sign is written separately because for low = -1 the whole part is 0 and would lose
  // it.
  const int twice = 2 * low + 1;
  return (twice < 0 ? "-" : "") + std::to_string(std::abs(twice) / 2) + ".5";
}

// A model in the CRUST1.0 layout whose every cell differs: tops falling with depth by steps that
// depend on the cell, densities from 0.00 to 3.49, written as CRUST1.0 writes them.
void WriteSyntheticModel(const fs::path& bnds, const fs::path& rho) {
  std::FILE* b = std::fopen(bnds.c_str(), "w");
  std::FILE* r = std::fopen(rho.c_str(), "w");
  // A failed assertion leaves only this helper, not the test that called it.
  ASSERT_TRUE(b && r);
  // One line per one-degree cell: 360 columns times 180 rows.
  for (long i = 0; i < 64800; ++i) {
    long top = (i * 37) % 900 - 450;  // in units of 10 m: -4.50 .. 4.49 km
    for (int k = 0; k < 9; ++k) {
      // The longest possible text has six characters, so a width of 7 always leaves a blank
      // between columns. The refusal cases also rely on these fixed widths when they cut or
      // overwrite a column by position.
      std::fprintf(b, "%7.2f", top / 100.0);
      std::fprintf(r, "%6.2f", ((i + 13 * k) % 350) / 100.0);
      // Each step is 0 to 899 units, and eight of them come before the ninth value, so the deepest
      // one is at most 450 + 8 * 899 = 7642 units down, or -76.42 km. The zero steps give equal
      // neighbouring tops, that is, layers of no thickness. Cell 1 starts -4.13, -4.16, -4.20,
      // -4.25, -4.31, -4.31, the last pair because (1 + 4) % 5 is 0.
      top -= (i + k) % 5 == 0 ? 0 : (i * (k + 3)) % 900;  // never below -99.99 km
    }
    std::fputc('\n', b);
    std::fputc('\n', r);
  }
  // Closing flushes the buffers; the tests read these files back straight after this call.
  std::fclose(b);
  std::fclose(r);
}

TEST(Crust1Import, SyntheticModelCellByCell) {
  const fs::path dir = Folder("synthetic");
  WriteSyntheticModel(dir / "crust1.bnds", dir / "crust1.rho");
  const std::vector<std::string> bndsIn = Lines(dir / "crust1.bnds");
  const std::vector<std::string> rhoIn = Lines(dir / "crust1.rho");
  // Both bottom rules run over the same input and into the same output files, so the second pass
  // also shows that an existing result is replaced. A depth of 300 km lies below every synthetic
  // Moho, so no cell is refused.
  for (const BottomBoundary bottom : {BottomBoundary{BottomRule::ThicknessBelowMoho, 12500.0},
                                      BottomBoundary{BottomRule::DepthBelowSeaLevel, 300000.0}}) {
    MessageLog messages;
    const Crust1ImportReport report =
        ImportCrust1({(dir / "crust1.bnds").string(), (dir / "crust1.rho").string(),
                      (dir / "model.bnd").string(), (dir / "model.rho").string(), bottom},
                     messages.Sink());
    ASSERT_TRUE(report.ok) << (messages.texts.empty() ? "" : messages.texts[0]);
    EXPECT_EQ(report.cells, 64800u);
    EXPECT_TRUE(messages.texts.empty());
    const std::vector<std::string> bndsOut = Lines(dir / "model.bnd");
    const std::vector<std::string> rhoOut = Lines(dir / "model.rho");
    ASSERT_EQ(bndsOut.size(), 64800u);
    ASSERT_EQ(rhoOut.size(), 64800u);
    std::size_t line = 0;
    // Rows run from north to south and columns from west to east, and input line n and output line
    // n are the same cell.
    for (int lat = 89; lat >= -90; --lat) {
      for (int lon = -180; lon < 180; ++lon, ++line) {
        const std::vector<std::string> tops = Split(bndsIn[line]);
        const std::vector<std::string> densities = Split(rhoIn[line]);
        // Both output files start each line with longitude, then latitude.
        std::vector<std::string> expectB{CentreText(lon), CentreText(lat)};
        std::vector<std::string> expectR = expectB;
        for (const std::string& t : tops) expectB.push_back(std::to_string(KmTextToMetres(t)));
        // The ninth top is taken as the Moho. With a thickness of 12500, a Moho at -4.50 km gives
        // a bottom at -4500 - 12500 = -17000 m.
        const long moho = KmTextToMetres(tops[8]);
        const long bottomMetres = bottom.rule == BottomRule::ThicknessBelowMoho ? moho - 12500 : -300000;
        expectB.push_back(std::to_string(bottomMetres));
        // Densities keep their value; only the trailing zeros of the text go.
        for (const std::string& d : densities) {
          // "1.50" becomes "1.5", and "0.00" becomes "0." and then "0". The loop stops at the
          // point, so a whole part such as "10" keeps its zero; a text without a point would not.
          std::string s = d;
          while (s.back() == '0') s.pop_back();
          if (s.back() == '.') s.pop_back();
          expectR.push_back(s);
        }
        // A fatal check stops at the first bad cell instead of reporting up to 64800 of them.
        // Comparing tokens leaves spacing unchecked; the next test compares whole lines.
        ASSERT_EQ(Split(bndsOut[line]), expectB) << "line " << line + 1;
        ASSERT_EQ(Split(rhoOut[line]), expectR) << "line " << line + 1;
      }
    }
  }
}

TEST(Crust1Import, OutputLinesParseAsInputRecords) {
  BoundaryRecord b;
  DensityRecord d;
  const Crust1Values tops{1.25, 0.5, 0.5, 0.0, -0.01, -0.01, -12.34, -20.0, -35.67};
  const Crust1Values rho{1.02, 0.92, 2.0, 2.25, 0.0, 2.7, 2.8, 2.9, 3.33};
  // Cell 64799 is the last one, row 179 and column 359, hence 179.5 and -89.5. The depth of 35670
  // m equals the Moho at -35.67 km exactly, the shallowest bottom that is still accepted, so the
  // last two bounds come out the same.
  ASSERT_TRUE(ConvertCrust1Cell(64799, tops, rho, {BottomRule::DepthBelowSeaLevel, 35670.0}, b, d));
  EXPECT_EQ(FormatBoundaryLine(b), "179.5 -89.5 1250 500 500 0 -10 -10 -12340 -20000 -35670 -35670");
  EXPECT_EQ(FormatDensityLine(d), "179.5 -89.5 1.02 0.92 2 2.25 0 2.7 2.8 2.9 3.33");
  BoundaryRecord parsedB;
  DensityRecord parsedD;
  ASSERT_TRUE(ParseBoundaryLine(NormaliseLine(FormatBoundaryLine(b), '.'), '.', parsedB));
  ASSERT_TRUE(ParseDensityLine(NormaliseLine(FormatDensityLine(d), '.'), '.', parsedD));
  EXPECT_EQ(parsedB.lon, 179.5);
  EXPECT_EQ(parsedB.lat, -89.5);
  // Bounds 0 to 8 are the nine tops and bound 9 is the bottom added by the import.
  EXPECT_EQ(parsedB.bound[6], -12340.0);
  EXPECT_EQ(parsedB.bound[9], -35670.0);
  EXPECT_EQ(parsedD.rho, rho);
  // A bottom depth above this cell's Moho is refused; exactly at it is a layer of no thickness.
  EXPECT_FALSE(ConvertCrust1Cell(0, tops, rho, {BottomRule::DepthBelowSeaLevel, 35669.0}, b, d));
  // Cell 360 starts the second row: longitude returns to the western edge and latitude moves one
  // degree south.
  EXPECT_EQ(Crust1CellLon(0), -179.5);
  EXPECT_EQ(Crust1CellLat(0), 89.5);
  EXPECT_EQ(Crust1CellLon(360), -179.5);
  EXPECT_EQ(Crust1CellLat(360), 88.5);
}

// ---- Files of the wrong shape: a message naming the file, and nothing written.

using Edit = std::function<void(std::vector<std::string>& bnds, std::vector<std::string>& rho)>;

// The stream closes on return, so the file is complete before the caller uses it.
void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path);
  for (const std::string& l : lines) out << l << '\n';
}

TEST(Crust1Import, WrongShapesAreRefusedWithNothingWritten) {
  // The model is generated once; each case below edits its own copy of the lines, so edits do not
  // pile up.
  const fs::path base = Folder("shapes_base");
  WriteSyntheticModel(base / "crust1.bnds", base / "crust1.rho");
  const std::vector<std::string> bnds0 = Lines(base / "crust1.bnds");
  const std::vector<std::string> rho0 = Lines(base / "crust1.rho");
  // A valid bottom, so that in the cases using it only the edit can cause the refusal.
  const BottomBoundary kFine{BottomRule::ThicknessBelowMoho, 5000.0};
  struct Case {
    const char* name;
    Edit edit;
    // The last three cases leave the files intact and go wrong here alone. A depth of 1000 m fails
    // at the first cell, whose nine tops are all -4.50 km: -1000 lies above -4500.
    BottomBoundary bottom;
    const char* words;  // in the message
  } cases[] = {
      {"eight_values", [](auto& b, auto&) { b[99] = b[99].substr(0, 56); }, kFine,
       "crust1.bnds, line 100: expected 9"},
      {"ten_values", [](auto&, auto& r) { r[7] += "   1.00"; }, kFine,
       "crust1.rho, line 8: expected 9 numbers, found 10"},
      {"not_a_number", [](auto& b, auto&) { b[5].replace(10, 4, "x.yz"); }, kFine,
       "line 6: \"-x.yz\" is not a number"},
      {"blank_line", [](auto& b, auto&) { b[30] = ""; }, kFine, "line 31: expected 9 numbers, found 0"},
      {"short_file", [](auto& b, auto&) { b.pop_back(); }, kFine, "crust1.bnds ends after 64799 lines"},
      {"short_rho", [](auto&, auto& r) { r.resize(100); }, kFine, "crust1.rho ends after 100 lines"},
      {"long_file", [](auto&, auto& r) { r.push_back(r[0]); }, kFine, "crust1.rho has more than 64800 lines"},
      {"rising_tops",
       [](auto& b, auto&) { b[3] = "   0.00   1.00   0.00   0.00   0.00   0.00   0.00   0.00 -30.00"; },
       kFine, "line 4: layer top 2 lies above layer top 1"},
      {"negative_density", [](auto&, auto& r) { r[9].replace(0, 6, " -1.00"); }, kFine,
       "line 10: density 1 is negative"},
      {"bottom_above_moho",
       [](auto&, auto&) {},
       {BottomRule::DepthBelowSeaLevel, 1000.0},
       "lies above the Moho"},
      {"negative_thickness", [](auto&, auto&) {}, {BottomRule::ThicknessBelowMoho, -1.0}, "0 or more metres"},
      {"infinite_depth", [](auto&, auto&) {}, {BottomRule::DepthBelowSeaLevel, INFINITY}, "finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Folder(std::string("shape_") + c.name);
    std::vector<std::string> bnds = bnds0, rho = rho0;
    c.edit(bnds, rho);
    WriteLines(dir / "crust1.bnds", bnds);
    WriteLines(dir / "crust1.rho", rho);
    // An earlier result in the way keeps its content.
    WriteLines(dir / "model.bnd", {"earlier"});
    MessageLog messages;
    const Crust1ImportReport report =
        ImportCrust1({(dir / "crust1.bnds").string(), (dir / "crust1.rho").string(),
                      (dir / "model.bnd").string(), (dir / "model.rho").string(), c.bottom},
                     messages.Sink());
    EXPECT_FALSE(report.ok);
    // Exactly one message is expected per refusal, and the check must be fatal because the next
    // line indexes the first one.
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(c.words), std::string::npos) << messages.texts[0];
    std::vector<std::string> left;
    // Listing the whole folder also catches a stray temporary file, not just a missing or extra
    // result. The names are sorted because directory iteration has no defined order.
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"crust1.bnds", "crust1.rho", "model.bnd"}));
    // This holds even when the fault shows only at the end of the input, as in the short and long
    // files, so the target must stay untouched until the input has been read through.
    EXPECT_EQ(Lines(dir / "model.bnd"), std::vector<std::string>{"earlier"});
  }
}

TEST(Crust1Import, TrailingBlankLinesAndCarriageReturnsAreAccepted) {
  const fs::path dir = Folder("trailing");
  WriteSyntheticModel(dir / "crust1.bnds", dir / "crust1.rho");
  std::vector<std::string> rho = Lines(dir / "crust1.rho");
  // The carriage return sits directly after the last number of each line, so it must not be read
  // as part of that number.
  for (std::string& l : rho) l += '\r';
  // Blank lines are tolerated only after the last cell; the "blank_line" case above shows one in
  // the middle being refused.
  rho.push_back("");
  rho.push_back("   ");
  WriteLines(dir / "crust1.rho", rho);
  MessageLog messages;
  EXPECT_TRUE(ImportCrust1({(dir / "crust1.bnds").string(),
                            (dir / "crust1.rho").string(),
                            (dir / "model.bnd").string(),
                            (dir / "model.rho").string(),
                            {BottomRule::ThicknessBelowMoho, 0.0}},
                           messages.Sink())
                  .ok);
  // The two extra lines produce no output. The thickness of 0 used here is accepted too, and puts
  // the bottom at the Moho.
  EXPECT_EQ(Lines(dir / "model.rho").size(), 64800u);
}

// The two files are written as every output is: through a link its target (the link stays), a
// device node in place (never replaced), an existing file keeping its mode.
TEST(Crust1Import, OutputsThroughLinksAndDevices) {
  const fs::path dir = Folder("targets");
  WriteSyntheticModel(dir / "crust1.bnds", dir / "crust1.rho");
  fs::create_directories(dir / "real");
  WriteLines(dir / "real" / "model.bnd", {"earlier"});
  ::chmod((dir / "real" / "model.bnd").c_str(), 0600);
  // A relative link target is resolved from the folder that holds the link, so this points at the
  // file made just above.
  fs::create_symlink("real/model.bnd", dir / "model.bnd");
  const fs::path node = dir / "null";
  // Creating a device node needs privileges. Without them the densities go to an ordinary file,
  // and the link and mode checks still run.
  const bool device = ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const fs::path densities = device ? node : dir / "model.rho";
  MessageLog messages;
  const Crust1ImportReport report = ImportCrust1({(dir / "crust1.bnds").string(),
                                                  (dir / "crust1.rho").string(),
                                                  (dir / "model.bnd").string(),
                                                  densities.string(),
                                                  {BottomRule::ThicknessBelowMoho, 1.0}},
                                                 messages.Sink());
  ASSERT_TRUE(report.ok) << (messages.texts.empty() ? "" : messages.texts[0]);
  // is_symlink looks at the link itself, so this fails if the output was renamed over the link
  // instead of written to its target.
  EXPECT_TRUE(fs::is_symlink(dir / "model.bnd"));
  EXPECT_EQ(Lines(dir / "real" / "model.bnd").size(), 64800u);
  // The mode was set to 0600 before the import; a result created afresh with default permissions
  // would normally differ.
  EXPECT_EQ(fs::status(dir / "real" / "model.bnd").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  // The skip comes after the link checks because it ends the test at once.
  if (!device) GTEST_SKIP() << "device node not checked: mknod needs root";
  EXPECT_TRUE(fs::is_character_file(node));
}

TEST(Crust1Import, NeverWritesOverItsInputs) {
  const fs::path dir = Folder("inputs");
  WriteSyntheticModel(dir / "crust1.bnds", dir / "crust1.rho");
  const std::vector<std::string> before = Lines(dir / "crust1.rho");
  const std::string bnds = (dir / "crust1.bnds").string();
  const std::string rho = (dir / "crust1.rho").string();
  // The same file spelled with an extra "." in the path. Comparing the path texts alone would miss
  // the clash.
  const std::string sameRho = (dir / "." / "crust1.rho").string();
  // The two output paths of one call. In the last case both name a file that does not exist yet,
  // so the clash has to be found without opening it.
  struct Case {
    std::string boundaries, densities;
    const char* words;
  } cases[] = {
      {(dir / "a").string(), sameRho, "would overwrite the CRUST1.0 input"},
      {bnds, (dir / "b").string(), "would overwrite the CRUST1.0 input"},
      {(dir / "a").string(), (dir / "a").string(), "two different files"},
  };
  for (const Case& c : cases) {
    MessageLog messages;
    EXPECT_FALSE(ImportCrust1({bnds, rho, c.boundaries, c.densities, {BottomRule::ThicknessBelowMoho, 1.0}},
                              messages.Sink())
                     .ok);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(c.words), std::string::npos) << messages.texts[0];
  }
  EXPECT_EQ(Lines(dir / "crust1.rho"), before);
  // These are the harmless halves of the refused pairs: neither may be created when the other
  // output is rejected.
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_FALSE(fs::exists(dir / "b"));
}

TEST(Crust1ImportRealFiles, TheCrust1ModelConverts) {
  const fs::path shared = CRUSTDENS_SHARED_DATA;
  CRUSTDENS_REQUIRE_REAL_DATA(shared / "crust1.bnds");
  // Results go to the build tree, so the shared model folder is only read.
  const fs::path dir = Folder("real");
  MessageLog messages;
  const Crust1ImportReport report = ImportCrust1({(shared / "crust1.bnds").string(),
                                                  (shared / "crust1.rho").string(),
                                                  (dir / "crust1_bnds.dat").string(),
                                                  (dir / "crust1_rho.dat").string(),
                                                  {BottomRule::DepthBelowSeaLevel, 100000.0}},
                                                 messages.Sink());
  ASSERT_TRUE(report.ok) << (messages.texts.empty() ? "" : messages.texts[0]);
  const std::vector<std::string> bndsIn = Lines(shared / "crust1.bnds");
  const std::vector<std::string> rhoIn = Lines(shared / "crust1.rho");
  const std::vector<std::string> bndsOut = Lines(dir / "crust1_bnds.dat");
  const std::vector<std::string> rhoOut = Lines(dir / "crust1_rho.dat");
  ASSERT_EQ(bndsOut.size(), 64800u);
  ASSERT_EQ(rhoOut.size(), 64800u);
  // The documented first cell, and every cell read back through the run's own line parsers.
  EXPECT_EQ(bndsOut[0], "-179.5 89.5 0 -3690 -3690 -4990 -4990 -4990 -5670 -7150 -11750 -100000");
  // Layers of no thickness still carry a density: tops 2 and 3 are both -3690, yet 0.92 is kept,
  // while the empty layers 4 and 5 have 0.
  EXPECT_EQ(rhoOut[0], "-179.5 89.5 1.02 0.92 1.93 0 0 2.55 2.85 3.05 3.34");
  for (std::size_t i = 0; i < 64800; ++i) {
    BoundaryRecord b;
    DensityRecord d;
    ASSERT_TRUE(ParseBoundaryLine(NormaliseLine(bndsOut[i], '.'), '.', b)) << i;
    ASSERT_TRUE(ParseDensityLine(NormaliseLine(rhoOut[i], '.'), '.', d)) << i;
    // The remainder is the column and the integer quotient the row: i = 360 gives -179.5 and 88.5.
    // Halves are exact in binary, so comparing for equality is sound.
    EXPECT_EQ(b.lon, -179.5 + static_cast<double>(i % 360));
    EXPECT_EQ(b.lat, 89.5 - static_cast<double>(i / 360));
    EXPECT_EQ(d.lon, b.lon);
    EXPECT_EQ(d.lat, b.lat);
    const std::vector<std::string> tops = Split(bndsIn[i]);
    const std::vector<std::string> densities = Split(rhoIn[i]);
    for (int k = 0; k < 9; ++k) {
      // Whole metres are exact in a double, so no tolerance is needed.
      ASSERT_EQ(b.bound[k], static_cast<double>(KmTextToMetres(tops[k]))) << i << " " << k;
      // Dropping trailing zeros does not change the number, so "2.70" and "2.7" must read back as
      // the same double.
      ASSERT_EQ(d.rho[k], std::stod(densities[k])) << i << " " << k;
    }
    ASSERT_EQ(b.bound[9], -100000.0);
  }
}

}  // namespace
}  // namespace crustdens
