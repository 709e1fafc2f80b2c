// Inverted layers (a boundary above the boundary before it): in every density type, column and
// upper boundary the cell weighs as the same cell with that layer at zero thickness, the column's
// volume is that between its top and its bottom (no depth range counted twice), and a run counts
// them and says so once, with the first such cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "density/CellDensity.h"
#include "density/CellDensityCases.h"
#include "density/ModelNotices.h"
#include "density/RunEngine.h"
#include "geometry/GridTopography.h"
#include "geometry/MemoryGrid.h"

namespace crustdens {
namespace {

const CellGeometry kGeometry(kEarthRadius);
constexpr double kLon = 10.5, kLat = 44.5;
// Water-free land with ice, every layer present, the top at 1200 m.
constexpr std::array<double, kBoundaryCount> kBounds{1200, 1200,   1000,   800,    500,
                                                     200,  -10000, -20000, -30000, -40000};
const DensityRecord kRho{kLon, kLat, {1.03, 0.92, 1.8, 2.1, 2.3, 2.7, 2.8, 2.9, 3.3}};

struct Column {
  const char* name;
  DensityType type;
  UpperBoundary upper;
  ColumnTop column;
};
constexpr Column kColumns[] = {
    {"crust water", DensityType::Crust, UpperBoundary::BottomWater, ColumnTop::Model},
    {"crust grid model", DensityType::Crust, UpperBoundary::ElevationGrid, ColumnTop::Model},
    {"crust grid surface", DensityType::Crust, UpperBoundary::ElevationGrid, ColumnTop::Surface},
    {"topo water", DensityType::Topo, UpperBoundary::BottomWater, ColumnTop::Model},
    {"topo grid model", DensityType::Topo, UpperBoundary::ElevationGrid, ColumnTop::Model},
    {"topo grid surface", DensityType::Topo, UpperBoundary::ElevationGrid, ColumnTop::Surface},
};

BoundaryRecord Cell(int k, double lift) {
  BoundaryRecord cell{kLon, kLat, kBounds};
  cell.bound[k] = cell.bound[k - 1] + lift;
  return cell;
}

// Every boundary below the ice's top in turn lies 1000 m above the one before it (the topo runs'
// layers above sea level lie within 1200 m, so there 100 m): the cell weighs as the same cell whose
// boundary lies at the one before it.
TEST(InvertedLayers, WeighAsTheSameLayerAtZeroThickness) {
  const auto grid = MakeGrid(73, 73, kLon - 0.6, kLat - 0.6, 1.0 / 60.0, [](auto, auto) { return 1200.0f; });
  const GridTopography topography(kEarthRadius, *grid);
  for (const Column& c : kColumns) {
    RunOptions options;
    options.densityType = c.type;
    options.upperBoundary = c.upper;
    options.column = c.column;
    options.include = testing::kAll;
    for (int k = kIce + 1; k < kBoundaryCount; ++k) {
      SCOPED_TRACE(std::string(c.name) + ", boundary " + std::to_string(k));
      const double lift = c.type == DensityType::Topo ? 100.0 : 1000.0;
      const CellOutcome inverted = EvaluateCell(options, Cell(k, lift), kRho, {kGeometry, &topography});
      const CellOutcome flat = EvaluateCell(options, Cell(k, 0.0), kRho, {kGeometry, &topography});
      EXPECT_EQ(inverted.layersInverted, 1);
      EXPECT_EQ(flat.layersInverted, 0);
      ASSERT_EQ(inverted.result.accepted, flat.result.accepted);
      EXPECT_EQ(inverted.result.volume, flat.result.volume);
      EXPECT_EQ(inverted.result.density, flat.result.density);
      EXPECT_EQ(inverted.result.shape.volume, flat.result.shape.volume);
      ASSERT_EQ(inverted.average.count, flat.average.count);
    }
  }
}

// With the bottom of the water as top and every layer counted, the column holds exactly the
// volume from its top down to its last boundary, whichever boundary inside it lies too high.
TEST(InvertedLayers, NoDepthRangeCountsTwice) {
  RunOptions options;
  options.densityType = DensityType::Crust;
  options.upperBoundary = UpperBoundary::BottomWater;
  options.include = testing::kAll;
  const double column = kGeometry.CellLayerVolume(kLon, kLat, kBounds[0], kBounds[0] - kBounds[9]);
  for (int k = kIce + 1; k < kBoundaryCount - 1; ++k) {
    const CellOutcome cell = EvaluateCell(options, Cell(k, 1000.0), kRho, {kGeometry, nullptr});
    EXPECT_NEAR(cell.result.volume, column, 1e-12 * column) << "boundary " << k;
  }
  // Two boundaries in a row inverted: each is taken at the height of the last one in place.
  BoundaryRecord twice{kLon, kLat, kBounds};
  twice.bound[6] = 300.0;
  twice.bound[7] = 500.0;
  EXPECT_EQ(LiftInvertedBoundaries(twice), 2);
  EXPECT_EQ(twice.bound[6], kBounds[5]);
  EXPECT_EQ(twice.bound[7], kBounds[5]);
}

// A run over four cells, two of them with inverted layers (one with two): three layers counted,
// said once, naming the first cell.
TEST(InvertedLayers, ARunCountsThemAndSaysSoOnce) {
  std::vector<double> bounds, rho;
  const double lons[] = {0.5, 1.5, 2.5, 3.5};
  for (double lon : lons) {
    std::array<double, kBoundaryCount> b = kBounds;
    if (lon == 1.5) b[7] = b[6] + 1000.0;
    if (lon == 3.5) b[4] = b[3] + 10.0, b[8] = b[7] + 10.0;
    bounds.insert(bounds.end(), {lon, 0.5});
    bounds.insert(bounds.end(), b.begin(), b.end());
    rho.insert(rho.end(), {lon, 0.5});
    rho.insert(rho.end(), kRho.rho.begin(), kRho.rho.end());
  }
  const RecordRows rows{bounds.data(), rho.data(), 4};
  RunRequest request;
  request.options.densityType = DensityType::Crust;
  request.options.upperBoundary = UpperBoundary::BottomWater;
  std::vector<std::string> said;
  RunCallbacks callbacks;
  callbacks.messages = [&](std::string_view text) { said.emplace_back(text); };
  const RunReport report = RunDensityInMemory(request, MemoryInputs{&rows, nullptr}, callbacks);
  ASSERT_EQ(report.outcome, RunOutcome::Completed);
  EXPECT_EQ(report.layersInverted, 3u);
  EXPECT_EQ(report.cellsWritten, 4u);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], std::string(messages::kLayerInverted) + " 1.5 0.5: " + messages::kLayerInvertedHow);
}

}  // namespace
}  // namespace crustdens
