// The real CRUST1.0 model over the real ETOPO relief beside the project, as the README's workflow
// runs it: the same Earth stored in every form gives the same lines, whatever the file's format,
// registration, longitudes and row order.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MessageLog.h"
#include "TestFiles.h"
#include "density/Crust1Import.h"
#include "density/RunEngine.h"
#include "geometry/GridTopography.h"
#include "grid/model/GridImport.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

const fs::path kShared = CRUSTDENS_SHARED_DATA;

struct Ran {
  RunReport report;
  std::string output;
  std::map<std::pair<double, double>, double> densities;  // full precision, by cell centre
  std::map<std::pair<double, double>, double> volumes;
  std::map<std::pair<double, double>, std::array<double, kBoundaryCount>> bounds;
};

class RealRelief : public ::testing::Test {
 protected:
  void SetUp() override {
    CRUSTDENS_REQUIRE_REAL_DATA(kShared / "crust1.bnds");
    folder_ = testfiles::FreshTestFolder("crustdens_real_");
    test::MessageLog messages;
    const Crust1ImportReport imported = ImportCrust1({(kShared / "crust1.bnds").string(),
                                                      (kShared / "crust1.rho").string(),
                                                      (folder_ / "bnds.dat").string(),
                                                      (folder_ / "rho.dat").string(),
                                                      {BottomRule::ThicknessBelowMoho, 10000.0}},
                                                     messages.Sink());
    ASSERT_TRUE(imported.ok);
  }

  Ran Run(const std::string& grid, DensityType type, ColumnTop column = ColumnTop::Model,
          const std::array<bool, kLayerCount>& include = RunOptions{}.include) {
    RunRequest request;
    request.boundariesPath = (folder_ / "bnds.dat").string();
    request.densitiesPath = (folder_ / "rho.dat").string();
    request.gridPath = (kShared / grid).string();
    request.outputPath = (folder_ / "out.dat").string();
    request.options.densityType = type;
    request.options.column = column;
    request.options.include = include;
    Ran ran;
    RunCallbacks callbacks;
    callbacks.cellWritten = [&ran](const BoundaryRecord& cell, const CellResult& result) {
      ran.densities[{cell.lon, cell.lat}] = result.density;
      ran.volumes[{cell.lon, cell.lat}] = result.volume;
      ran.bounds[{cell.lon, cell.lat}] = cell.bound;
    };
    ran.report = RunDensity(request, callbacks);
    EXPECT_EQ(ran.report.outcome, RunOutcome::Completed) << grid << ": " << ran.report.endMessage;
    EXPECT_EQ(ran.report.cellsOutsideGrid, 0u) << grid;  // every copy is global
    ran.output = testfiles::ReadBytes(folder_ / "out.dat");
    return ran;
  }

  fs::path folder_;
};

// The 1-degree relief with nodes at the cell centres, as netCDF over 20..380 and over -180..180,
// Surfer 6, Surfer 7, Surfer ASCII and ESRI ASCII (xllcorner): the same file of lines. Cells take
// the part of the squares around them that they cover, so the cell (15.5, -25.5), whose south-west
// node is sea but whose surface rises to 793 m, has land.
TEST_F(RealRelief, TheOneDegreeReliefInEveryFormWritesTheSameLines) {
  const char* const copies[] = {"derived/etopo60_pm180.nc",        "relief/etopo60.cdf",
                                "derived/etopo60_surfer6.grd",     "derived/etopo60_surfer7.grd",
                                "derived/etopo60_surferascii.grd", "derived/etopo60.asc"};
  const Ran first = Run(copies[0], DensityType::Topo);
  EXPECT_TRUE(first.densities.count({15.5, -25.5}));
  EXPECT_GT(first.report.cellsWritten, 23000u);
  for (const char* copy : copies) EXPECT_EQ(Run(copy, DensityType::Topo).output, first.output) << copy;
  // The crust run of the copy whose corner was once read as its first node.
  EXPECT_EQ(Run("derived/etopo60.asc", DensityType::Crust).output,
            Run("derived/etopo60_pm180.nc", DensityType::Crust).output);
}

// The 20-minute relief as stored by its maker (0..360 with the first column repeated, coordinates
// and spacing rounded to 0.3333333) and the same nodes rewritten over -180..180 with exact
// coordinates: the same cells, densities within 1e-7 (the stored coordinates put the nodes up to
// 3e-8 degrees off the exact ones), so that the printed densities agree but where the two values
// straddle the last printed digit.
TEST_F(RealRelief, TheTwentyMinuteReliefAgreesWhateverItsLongitudesAndRoundedSpacing) {
  for (DensityType type : {DensityType::Topo, DensityType::Crust}) {
    const Ran stored = Run("relief/etopo20.cdf", type), exact = Run("derived/etopo20_pm180.nc", type);
    ASSERT_EQ(stored.densities.size(), exact.densities.size());
    double largest = 0.0;
    int straddling = 0;
    for (const auto& [cell, density] : exact.densities) {
      ASSERT_TRUE(stored.densities.count(cell)) << cell.first << " " << cell.second;
      const double other = stored.densities.at(cell);
      largest = std::max(largest, std::fabs(other / density - 1.0));
      straddling += std::round(other * 1000.0) != std::round(density * 1000.0);
    }
    EXPECT_LT(largest, 1e-7);
    EXPECT_LE(straddling, 2);
    std::printf("largest relative difference %.2e, %d of %zu printed densities straddle a digit\n", largest,
                straddling, exact.densities.size());
  }
}

// The 20-minute relief is the surface of the ice. With the grid's surface as the top of every layer
// and the ice switched on, a cell whose ice reaches down to sea level or below holds nothing but
// ice above sea level: its density is the ice's 0.92 (Antarctica and Greenland), where the model's
// column gives that relief the upper sediments' density. The run's volume is the grid's own above
// sea level over the cells written.
TEST_F(RealRelief, TheSurfaceColumnCountsTheIceAsIceAndTheReliefAboveSeaLevel) {
  const std::array<bool, kLayerCount> withIce{false, true, true, true, true, true, true, true, true};
  const Ran surface = Run("relief/etopo20.cdf", DensityType::Topo, ColumnTop::Surface, withIce);
  const Ran model = Run("relief/etopo20.cdf", DensityType::Topo, ColumnTop::Model, withIce);
  // The model's column weighs the same relief as upper sediments.
  std::map<std::pair<double, double>, double> upperSediments;
  std::ifstream densities(folder_ / "rho.dat");
  for (std::string line; std::getline(densities, line);) {
    std::istringstream fields(line);
    double lon = 0.0, lat = 0.0, rho[kLayerCount] = {};
    fields >> lon >> lat;
    for (double& value : rho) fields >> value;
    upperSediments[{lon, lat}] = rho[kUpperSediments];
  }
  int iceOnly = 0;
  for (const auto& [cell, bound] : surface.bounds) {
    const bool ice = bound[kIce] > bound[kIce + 1];
    if (!ice || bound[kIce + 1] > 0.0) continue;
    EXPECT_NEAR(surface.densities.at(cell), 0.92, 1e-12) << cell.first << " " << cell.second;
    if (model.densities.count(cell)) {
      EXPECT_NEAR(model.densities.at(cell), upperSediments.at(cell), 1e-12)
          << cell.first << " " << cell.second;
    }
    ++iceOnly;
  }
  EXPECT_GT(iceOnly, 300);

  test::MessageLog messages;
  GridImport grid(messages.Sink());
  ASSERT_TRUE(grid.LoadGrid((kShared / "relief/etopo20.cdf").string()));
  const GridTopography relief(kEarthRadius, grid);
  SurfaceLevels seaLevel;
  seaLevel.Add(0.0);
  double written = 0.0;
  for (const auto& [cell, volume] : surface.volumes) {
    LevelVolumes above{};
    relief.SurfaceVolumes(cell.first, cell.second, seaLevel, above);
    written += above[0];
  }
  EXPECT_NEAR(surface.report.totals.totalVolume, written, 1e-12 * written);
  // The model's column counts the layers above the grid in full where the grid lies below them.
  EXPECT_GT(model.report.totals.totalVolume, surface.report.totals.totalVolume);
}

}  // namespace
}  // namespace crustdens
