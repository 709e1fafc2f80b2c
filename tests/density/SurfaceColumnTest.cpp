// The grid's surface as the top of every layer: on flat grids each counted layer's volume is the
// shell between its bounds cut at the surface (the uppermost present one reaching up to it), a
// grid at the model's top gives what the model's bottom of the water gives, and a topo run's
// volume is the grid's volume above sea level whatever the layers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "density/CellDensity.h"
#include "density/CellDensityCases.h"
#include "density/CountedLayers.h"
#include "geometry/GridTopography.h"
#include "geometry/MemoryGrid.h"

namespace crustdens {
namespace {

using testing::kAll;
using testing::kDefaults;

const CellGeometry kGeometry(kEarthRadius);
constexpr double kLon = 10.5, kLat = 44.5;
// Ice over sediments and crust, every layer present, the top at 1200 m.
const BoundaryRecord kCell{kLon, kLat, {1200, 1200, 1000, 800, 500, 200, -10000, -20000, -30000, -40000}};
const DensityRecord kRho{kLon, kLat, {1.03, 0.92, 1.8, 2.1, 2.3, 2.7, 2.8, 2.9, 3.3}};

// The spherical shell over the cell between two heights.
double Shell(double top, double bottom) {
  const double rad = std::numbers::pi / 180.0;
  const double rt = kEarthRadius + top, rb = kEarthRadius + bottom;
  return (rt * rt * rt - rb * rb * rb) / 3.0 * rad *
         (std::sin((kLat + 0.5) * rad) - std::sin((kLat - 0.5) * rad));
}

// A flat arc-minute grid at height h over the cell and around it.
std::unique_ptr<GridImport> FlatGrid(double h) {
  return MakeGrid(73, 73, kLon - 0.6, kLat - 0.6, 1.0 / 60.0,
                  [h](auto, auto) { return static_cast<float>(h); });
}

RunOptions SurfaceOptions(DensityType type, const std::array<bool, kLayerCount>& include) {
  RunOptions options;
  options.densityType = type;
  options.column = ColumnTop::Surface;
  options.include = include;
  return options;
}

struct FlatCase {
  const char* what;
  DensityType type;
  std::array<bool, kLayerCount> include;
  double surface;
  // The counted layers' bounds once cut at the surface: {layer, top, bottom}.
  std::vector<std::array<double, 3>> pieces;
};

TEST(SurfaceColumn, OnAFlatGridEveryLayerIsTheShellBetweenItsBoundsCutAtTheSurface) {
  const std::array<bool, kLayerCount> sparse{false, false, true, false, true, true, false, false, false};
  const std::vector<FlatCase> cases = {
      {"crust, surface at the model's top",
       DensityType::Crust,
       kAll,
       1200,
       {{kIce, 1200, 1000},
        {kUpperSediments, 1000, 800},
        {kMiddleSediments, 800, 500},
        {kLowerSediments, 500, 200},
        {kUpperCrust, 200, -10000},
        {kMiddleCrust, -10000, -20000},
        {kLowerCrust, -20000, -30000},
        {kUnderMoho, -30000, -40000}}},
      {"crust, surface in the upper sediments",
       DensityType::Crust,
       kAll,
       900,
       {{kUpperSediments, 900, 800},
        {kMiddleSediments, 800, 500},
        {kLowerSediments, 500, 200},
        {kUpperCrust, 200, -10000},
        {kMiddleCrust, -10000, -20000},
        {kLowerCrust, -20000, -30000},
        {kUnderMoho, -30000, -40000}}},
      {"crust, surface in the middle crust",
       DensityType::Crust,
       kAll,
       -15000,
       {{kMiddleCrust, -15000, -20000}, {kLowerCrust, -20000, -30000}, {kUnderMoho, -30000, -40000}}},
      {"crust, surface above the model's top: the ice reaches up to it",
       DensityType::Crust,
       kAll,
       1500,
       {{kIce, 1500, 1000},
        {kUpperSediments, 1000, 800},
        {kMiddleSediments, 800, 500},
        {kLowerSediments, 500, 200},
        {kUpperCrust, 200, -10000},
        {kMiddleCrust, -10000, -20000},
        {kLowerCrust, -20000, -30000},
        {kUnderMoho, -30000, -40000}}},
      {"crust, three layers: the upper sediments take the relief, the middle ones are left out",
       DensityType::Crust,
       sparse,
       1500,
       {{kUpperSediments, 1500, 800}, {kLowerSediments, 500, 200}, {kUpperCrust, 200, -10000}}},
      {"crust, three layers under the surface",
       DensityType::Crust,
       sparse,
       600,
       {{kLowerSediments, 500, 200}, {kUpperCrust, 200, -10000}}},
      {"topo without ice: the upper sediments take it, the crust down to sea level",
       DensityType::Topo,
       kDefaults,
       1500,
       {{kUpperSediments, 1500, 800},
        {kMiddleSediments, 800, 500},
        {kLowerSediments, 500, 200},
        {kUpperCrust, 200, 0}}},
      {"topo with ice",
       DensityType::Topo,
       kAll,
       1500,
       {{kIce, 1500, 1000},
        {kUpperSediments, 1000, 800},
        {kMiddleSediments, 800, 500},
        {kLowerSediments, 500, 200},
        {kUpperCrust, 200, 0}}},
      {"topo, surface in the upper crust", DensityType::Topo, kAll, 100, {{kUpperCrust, 100, 0}}},
      {"topo, surface under the sea", DensityType::Topo, kAll, -50, {}},
  };
  for (const FlatCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto grid = FlatGrid(c.surface);
    const GridTopography topography(kEarthRadius, *grid);
    const RunOptions options = SurfaceOptions(c.type, c.include);
    const CellOutcome outcome = EvaluateCell(options, kCell, kRho, {kGeometry, &topography});
    double weighted = 0.0, volume = 0.0;
    for (const auto& [layer, top, bottom] : c.pieces) {
      const double v = Shell(top, bottom);
      weighted += v * kRho.rho[static_cast<std::size_t>(layer)];
      volume += v;
    }
    ASSERT_EQ(outcome.result.accepted, volume > 0.0);
    if (volume == 0.0) continue;
    // The arc-minute triangles sag below the sphere by some 1e-9 of the volumes.
    EXPECT_NEAR(outcome.result.volume / volume, 1.0, 1e-7);
    EXPECT_NEAR(outcome.result.density / (weighted / volume), 1.0, 1e-7);
    if (c.type == DensityType::Topo) {
      EXPECT_EQ(outcome.average.count, static_cast<int>(c.pieces.size()));
    }
  }
}

// A grid at the model's top stands where the model's column stands: the run with the model's
// bottom of the water as upper boundary gives the same, but for the cell's four flat faces, which
// sag below the sphere by some 1.3e-4 of the volume more than the grid's arc-minute triangles (the
// density, a ratio of volumes that sag alike, by far less).
TEST(SurfaceColumn, AFlatGridAtTheModelsTopGivesWhatTheBottomOfTheWaterGives) {
  const auto grid = FlatGrid(1200);
  const GridTopography topography(kEarthRadius, *grid);
  for (DensityType type : {DensityType::Crust, DensityType::Topo}) {
    for (const auto& include : {kAll, kDefaults}) {
      RunOptions options = SurfaceOptions(type, include);
      const CellResult surface = EvaluateCell(options, kCell, kRho, {kGeometry, &topography}).result;
      options.upperBoundary = UpperBoundary::BottomWater;
      options.include[kWater] = false;
      const CellResult water = EvaluateCell(options, kCell, kRho, {kGeometry, &topography}).result;
      ASSERT_TRUE(surface.accepted && water.accepted);
      // Without the ice, the upper sediments stand in its place, as the grid's surface fills it.
      if (!include[kIce]) continue;
      EXPECT_NEAR(surface.volume / water.volume, 1.0, 2e-4) << static_cast<int>(type);
      EXPECT_NEAR(surface.density / water.density, 1.0, 1e-6) << static_cast<int>(type);
    }
  }
}

// Over random relief, cells of random layers (some under the sea, some with ice, some layers
// missing): each topo cell's volume is the grid's volume above sea level over it, every cell with
// land is accepted, and the sum over the cells is the grid's sum to 1e-12.
TEST(SurfaceColumn, TopoVolumeIsTheGridsVolumeAboveSeaLevel) {
  std::mt19937 rng(27);
  const auto grid = NoisyRelief(121, 91, 10.0, 44.0, 1.0 / 30.0, rng);
  const GridTopography topography(kEarthRadius, *grid);
  std::uniform_real_distribution<double> top(-800.0, 1200.0), thickness(0.0, 400.0);
  std::uniform_int_distribution<int> missing(0, 3);
  SurfaceLevels seaLevel;
  seaLevel.Add(0.0);
  for (const auto& include : {kAll, kDefaults}) {
    const RunOptions options = SurfaceOptions(DensityType::Topo, include);
    double run = 0.0, relief = 0.0;
    int land = 0;
    for (double lon = 10.5; lon < 14.0; lon += 1.0) {
      for (double lat = 44.5; lat < 47.0; lat += 1.0) {
        BoundaryRecord cell{lon, lat, {}};
        cell.bound[0] = cell.bound[1] = top(rng);
        for (int k = 1; k <= kUpperCrust; ++k)
          cell.bound[k + 1] = cell.bound[k] - (missing(rng) ? thickness(rng) : 0.0);
        cell.bound[kUpperCrust + 1] = -15000;
        for (int k = kUpperCrust + 2; k <= kLayerCount; ++k) cell.bound[k] = cell.bound[k - 1] - 10000;
        const CellResult result =
            EvaluateCell(options, cell, {lon, lat, kRho.rho}, {kGeometry, &topography}).result;
        LevelVolumes above{};
        topography.SurfaceVolumes(lon, lat, seaLevel, above);
        EXPECT_EQ(result.accepted, topography.CellHasLand(lon, lat)) << lon << " " << lat;
        if (!result.accepted) continue;
        EXPECT_NEAR(result.volume, above[0], 1e-12 * above[0]) << lon << " " << lat;
        run += result.volume;
        relief += above[0];
        ++land;
      }
    }
    EXPECT_GT(land, 6);
    EXPECT_NEAR(run, relief, 1e-12 * relief);
  }
}

// A layer of relief without a density to weigh it leaves a topo cell without one, as the model's
// column does with the upper sediments; bounds that are not finite mark the cell.
TEST(SurfaceColumn, UnweighedReliefAndBoundsThatAreNotFinite) {
  const auto grid = FlatGrid(1500);
  const GridTopography topography(kEarthRadius, *grid);
  DensityRecord noIce = kRho;
  noIce.rho[kIce] = 0.0;  // a model without the ice's density, the ice switched on
  const RunOptions topo = SurfaceOptions(DensityType::Topo, kAll);
  EXPECT_FALSE(EvaluateCell(topo, kCell, noIce, {kGeometry, &topography}).result.accepted);
  EXPECT_TRUE(EvaluateCell(SurfaceOptions(DensityType::Crust, kAll), kCell, noIce, {kGeometry, &topography})
                  .result.accepted);
  BoundaryRecord broken = kCell;
  broken.bound[kLowerSediments] = std::numeric_limits<double>::quiet_NaN();
  for (DensityType type : {DensityType::Crust, DensityType::Topo}) {
    const CellResult result =
        EvaluateCell(SurfaceOptions(type, kAll), broken, kRho, {kGeometry, &topography}).result;
    EXPECT_TRUE(result.notFinite);
    EXPECT_FALSE(result.accepted);
  }
}

}  // namespace
}  // namespace crustdens
