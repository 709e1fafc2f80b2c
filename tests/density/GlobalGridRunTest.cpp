// A global grid gives the same run whatever its longitudes and registration: one relief written
// as gridline grids over -180..180 and 0..360 (last column repeating the first) and as grids with
// nodes at half spacings in longitude (-179.75.. and 0.25..), read as ESRI ASCII. The relief
// varies with latitude only, so that the four node sets describe the same surface; every cell of
// the globe is in the model, the seam's included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "density/RunEngine.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

constexpr double kSpacing = 0.5;

float Relief(double lat) {
  const double rad = std::numbers::pi / 180.0;
  return static_cast<float>(1400.0 * std::cos(4.0 * lat * rad) + 150.0 * std::sin(7.0 * lat * rad) - 250.0);
}

// ESRI ASCII with its first node at (xFirst, -90); rows are written from the north.
void WriteGrid(const fs::path& path, double xFirst, int nx) {
  const int ny = static_cast<int>(180.0 / kSpacing) + 1;
  std::ofstream out(path);
  out << "ncols " << nx << "\nnrows " << ny << "\nxllcenter " << xFirst << "\nyllcenter -90\ncellsize "
      << kSpacing << '\n';
  char number[32];
  for (int row = ny - 1; row >= 0; --row) {
    std::snprintf(number, sizeof number, "%.9g", Relief(-90.0 + row * kSpacing));
    for (int ix = 0; ix < nx; ++ix) out << number << (ix + 1 < nx ? ' ' : '\n');
  }
}

// Every cell of four latitude bands, from longitude -179.5 east; densities vary from cell to cell
// so that the weighted density depends on where each volume falls.
void WriteModel(const fs::path& boundaries, const fs::path& densities) {
  std::ofstream b(boundaries), d(densities);
  int i = 0;
  for (double lat : {-60.5, -20.5, 10.5, 50.5}) {
    for (double lon = -179.5; lon < 180.0; lon += 1.0, ++i) {
      b << lon << ' ' << lat << " 0 0 0 -100 -300 -600 -10000 -20000 -30000 -40000\n";
      d << lon << ' ' << lat << " 1.02 0.92 " << 1.9 + 0.003 * (i % 97) << " 2.2 2.4 2.7 "
        << 2.8 + 0.001 * (i % 31) << " 2.9 3.3\n";
    }
  }
}

std::vector<double> Densities(const fs::path& output) {
  std::istringstream in(crustdens::testfiles::ReadBytes(output));
  std::string line;
  std::getline(in, line);  // header
  std::vector<double> densities;
  double lon, lat, water, density;
  while (in >> lon >> lat >> water >> density) densities.push_back(density);
  return densities;
}

TEST(GlobalGridRun, FourFormsOfOneGlobalGridAgree) {
  const fs::path folder = crustdens::testfiles::FreshTestFolder("crustdens_global_");
  struct Copy {
    const char* name;
    double xFirst;
    int nx;
  } copies[] = {{"gridline_pm180.asc", -180.0, 721},
                {"gridline_0_360.asc", 0.0, 721},
                {"pixel_pm180.asc", -179.75, 720},
                {"pixel_0_360.asc", 0.25, 720}};
  for (const Copy& c : copies) WriteGrid(folder / c.name, c.xFirst, c.nx);
  WriteModel(folder / "bnds.dat", folder / "rho.dat");
  for (DensityType type : {DensityType::Topo, DensityType::Crust}) {
    std::vector<RunReport> reports;
    std::vector<std::vector<double>> lines;
    for (const Copy& c : copies) {
      SCOPED_TRACE(c.name);
      RunRequest request;
      request.boundariesPath = (folder / "bnds.dat").string();
      request.densitiesPath = (folder / "rho.dat").string();
      request.gridPath = (folder / c.name).string();
      request.outputPath = (folder / "out.dat").string();
      request.options.densityType = type;
      std::vector<std::string> messages;
      RunCallbacks callbacks;
      callbacks.messages = [&messages](std::string_view text) { messages.emplace_back(text); };
      reports.push_back(RunDensity(request, callbacks));
      EXPECT_EQ(reports.back().outcome, RunOutcome::Completed);
      EXPECT_EQ(reports.back().cellsOutsideGrid, 0u);
      EXPECT_TRUE(messages.empty()) << messages.front();
      lines.push_back(Densities(folder / "out.dat"));
    }
    const RunReport& first = reports.front();
    ASSERT_TRUE(first.weightedDensity.has_value());
    EXPECT_GT(first.cellsWritten, type == DensityType::Crust ? 1439u : 300u);
    for (std::size_t k = 1; k < reports.size(); ++k) {
      SCOPED_TRACE(copies[k].name);
      EXPECT_EQ(reports[k].cellsWritten, first.cellsWritten);
      ASSERT_TRUE(reports[k].weightedDensity.has_value());
      // The cells of the copies with nodes at half spacings cut their squares in two: the pieces'
      // flat faces lie on other chords than the whole squares' (a sag of order t^2 = 8e-5 of a
      // volume for squares of t = 0.5 degrees), which the weighted density cancels to 1e-7.
      EXPECT_NEAR(*reports[k].weightedDensity, *first.weightedDensity, 1e-7 * *first.weightedDensity);
      EXPECT_EQ(reports[k].averageDensity, first.averageDensity);  // the same layers counted
      ASSERT_EQ(lines[k].size(), lines.front().size());
      for (std::size_t i = 0; i < lines[k].size(); ++i) {
        EXPECT_NEAR(lines[k][i], lines.front()[i], 1.0000001e-3) << "line " << i + 2;
      }
    }
  }
}

}  // namespace
}  // namespace crustdens
