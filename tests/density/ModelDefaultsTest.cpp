// What a run takes from the model when the user says nothing: the cell size read from the centres
// (and a size the centres do not fit refused before anything is written when a result grid or map
// is asked for), and the cells whose ice the model column weighs as rock, counted and said.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "density/CellChoice.h"
#include "density/ModelNotices.h"
#include "density/RunEngine.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

// The centres of a block of cells of `size` degrees: nx by ny from the cell whose centre is
// (lon0, lat0).
CentreSurvey Block(double size, double lon0, double lat0, int nx, int ny) {
  CentreSurvey survey;
  for (int i = 0; i < nx; ++i) survey.lons.push_back(lon0 + i * size);
  for (int j = 0; j < ny; ++j) survey.lats.push_back(lat0 + j * size);
  survey.cells = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny);
  return survey;
}

TEST(CellChoice, TheSizeIsReadFromTheCentres) {
  const struct {
    const char* name;
    CentreSurvey survey;
    std::optional<double> size;
  } cases[] = {
      {"one degree (CRUST1.0)", Block(1.0, -179.5, -89.5, 360, 180), 1.0},
      {"two degrees", Block(2.0, -179.0, -89.0, 180, 90), 2.0},
      {"half a degree, regional", Block(0.5, 10.25, 40.25, 8, 6), 0.5},
      {"1/12 degree, 0..360", Block(1.0 / 12.0, 200.0 + 1.0 / 24.0, 1.0 / 24.0, 5, 5), 1.0 / 12.0},
      {"one row, the longitudes say it", Block(0.25, 0.125, 45.125, 4, 1), 0.25},
      {"one column, the latitudes say it", Block(2.0, 11.0, 41.0, 1, 3), 2.0},
      {"a single cell", Block(1.0, 10.5, 45.5, 1, 1), std::nullopt},
      {"centres off every lattice", Block(1.0, 0.3, 0.3, 3, 3), std::nullopt},
      {"a gap that tiles no globe", Block(0.7, 0.35, 0.35, 3, 3), std::nullopt},
      {"no cell", CentreSurvey{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const CentreCells read = CellsOfCentres(c.survey);
    ASSERT_EQ(read.cells.has_value(), c.size.has_value()) << c.name << ": " << read.why;
    if (c.size) {
      EXPECT_NEAR(read.cells->Size(), *c.size, 1e-12) << c.name;
    } else {
      EXPECT_FALSE(read.why.empty()) << c.name;
    }
  }
  // Centres 0.25 apart of which some lie off the quarter-degree lattice fit no size.
  CentreSurvey mixed = Block(1.0, 0.5, 0.5, 3, 1);
  mixed.lons.insert(mixed.lons.begin() + 1, 0.75);
  EXPECT_FALSE(CellsOfCentres(mixed).cells.has_value());
}

void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path);
  for (const std::string& line : lines) out << line << '\n';
}

struct Choice {
  bool allowed;
  double size;
  std::vector<std::string> said;
};

Choice Choose(const fs::path& boundaries, std::optional<double> given, bool mustFit) {
  RunRequest request;
  request.boundariesPath = boundaries.string();
  if (given) request.options.cells = *CellGrid::OfSize(*given);
  Choice choice;
  const MessageSink sink = [&](std::string_view text) { choice.said.emplace_back(text); };
  choice.allowed = ChooseRunCells(request, {}, {!given, mustFit}, sink);
  choice.size = request.options.cells.Size();
  return choice;
}

// Read from a file with a header line: the header is no centre. A size given that the centres do
// not fit is refused only when a result grid or map is asked for; the model's own always fits.
TEST(CellChoice, FromTheBoundariesFile) {
  const fs::path folder = testfiles::FreshTestFolder("crustdens_cellchoice_");
  const std::string rest = " 1200 1200 1000 800 500 200 -10000 -20000 -30000 -40000";
  WriteLines(folder / "two.dat", {"lon lat top bottom ...", "11 41" + rest, "13 41" + rest, "11 43" + rest});
  WriteLines(folder / "one.dat", {"10.5 45.5" + rest});

  Choice c = Choose(folder / "two.dat", std::nullopt, true);
  EXPECT_TRUE(c.allowed);
  EXPECT_EQ(c.size, 2.0);
  EXPECT_TRUE(c.said.empty());

  c = Choose(folder / "two.dat", 1.0, false);
  EXPECT_TRUE(c.allowed);
  EXPECT_EQ(c.size, 1.0);

  c = Choose(folder / "two.dat", 1.0, true);
  EXPECT_FALSE(c.allowed);
  ASSERT_EQ(c.said.size(), 1u);
  EXPECT_NE(c.said[0].find("1 x 1 degree"), std::string::npos) << c.said[0];
  EXPECT_NE(c.said[0].find("longitude 11"), std::string::npos) << c.said[0];
  EXPECT_NE(c.said[0].find(messages::kCentresRefused), std::string::npos) << c.said[0];

  c = Choose(folder / "one.dat", std::nullopt, true);  // one cell: 1 degree, which fits it
  EXPECT_TRUE(c.allowed);
  EXPECT_EQ(c.size, 1.0);

  // A file that is not there is the run's to report.
  c = Choose(folder / "none.dat", std::nullopt, true);
  EXPECT_TRUE(c.allowed);
  EXPECT_TRUE(c.said.empty());
}

// Two land cells over a grid at 500 m, one whose model holds 300 m of ice: the model column weighs
// its relief as rock, counts it and says so once, naming the switches that weigh it as ice; the
// surface column with the ice counted does not.
TEST(IceAsRock, CountedAndSaidInTheModelColumnOnly) {
  std::vector<float> nodes(41 * 41, 500.0f);
  std::vector<double> x(41), y(41);
  for (int i = 0; i < 41; ++i) x[i] = 9.0 + 0.1 * i, y[i] = 43.0 + 0.1 * i;
  GridArrays grid;
  grid.values = NodeMatrix<float>{nodes.data(), 41, 1};
  grid.x = x.data(), grid.nx = 41, grid.y = y.data(), grid.ny = 41;
  const std::vector<double> bounds = {10.5,   44.5,   500,    500,    200,    100,    0,      -100,
                                      -10000, -20000, -30000, -40000, 11.5,   44.5,   500,    500,
                                      500,    100,    0,      -100,   -10000, -20000, -30000, -40000};
  const std::vector<double> rho = {10.5, 44.5, 1.03, 0.92, 1.8, 2.1, 2.3, 2.7, 2.8, 2.9, 3.3,
                                   11.5, 44.5, 1.03, 0.92, 1.8, 2.1, 2.3, 2.7, 2.8, 2.9, 3.3};
  const RecordRows rows{bounds.data(), rho.data(), 2};
  for (const ColumnTop column : {ColumnTop::Model, ColumnTop::Surface}) {
    for (const DensityType type : {DensityType::Topo, DensityType::Crust}) {
      RunRequest request;
      request.options.densityType = type;
      request.options.column = column;
      request.options.include[kIce] = column == ColumnTop::Surface;
      std::vector<std::string> said;
      RunCallbacks callbacks;
      callbacks.messages = [&](std::string_view text) { said.emplace_back(text); };
      const RunReport report = RunDensityInMemory(request, MemoryInputs{&rows, &grid}, callbacks);
      ASSERT_EQ(report.outcome, RunOutcome::Completed);
      ASSERT_EQ(report.cellsWritten, 2u);
      if (column == ColumnTop::Surface) {
        EXPECT_EQ(report.cellsIceAsRock, 0u);
        EXPECT_TRUE(said.empty());
        continue;
      }
      EXPECT_EQ(report.cellsIceAsRock, 1u);
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0],
                std::string("1 ") + messages::kIceAsRock +
                    " --column surface --layers ice,upsed,midsed,lowsed,upcrust,midcrust,lowcrust,undermoho");
    }
  }
}

}  // namespace
}  // namespace crustdens
