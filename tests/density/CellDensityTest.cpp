// Cell density: the layer switches, both density types, the clipping of Topo layers at sea level
// and the plain-average terms, against the layer pieces each case should count.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "density/CellDensity.h"
#include "density/CellDensityCases.h"

namespace crustdens {
namespace {

using testing::CellCase;
using testing::kAll;
using testing::kDefaults;
using testing::kNone;

const CellGeometry kGeometry(kEarthRadius);

std::array<bool, kLayerCount> Only(std::initializer_list<int> layers) {
  std::array<bool, kLayerCount> include{};
  for (int k : layers) include[k] = true;
  return include;
}

// Densities that tell every layer apart.
constexpr std::array<double, kLayerCount> kRho{1.03, 0.917, 1.8, 2.1, 2.3, 2.7, 2.8, 2.9, 3.3};

const BoundaryRecord kOcean{0.5, 0.5, {0, -4000, -4000, -4200, -4500, -5000, -7000, -11000, -13000, -20000}};
const BoundaryRecord kLand{10.5, 45.5, {800, 800, 800, 600, 300, 100, -12000, -22000, -35000, -60000}};
const BoundaryRecord kExample{0.5, 0.5, {500, 500, 500, 200, -800, -1000, -15000, -25000, -35000, -45000}};
const BoundaryRecord kIceSheet{
    -40.5, 72.5, {3000, 3000, 1000, 900, 800, 700, -15000, -25000, -40000, -60000}};
const BoundaryRecord kLake{30.5, 0.5, {1200, 1100, 1100, 1050, 1000, 900, -15000, -25000, -40000, -60000}};
const BoundaryRecord kShallowLand{
    20.5, -10.5, {100, 100, 100, -50, -100, -200, -15000, -25000, -40000, -60000}};
const BoundaryRecord kInverted{
    0.5, 0.5, {-4100, -4000, -4000, -4200, -4500, -5000, -7000, -11000, -13000, -20000}};

std::array<double, kLayerCount> WithRho(int layer, double value) {
  auto rho = kRho;
  rho[layer] = value;
  return rho;
}

const std::vector<CellCase>& WaterCases() {
  static const std::vector<CellCase> cases = {
      // Crust: the switched-on layers of the whole column, whatever their density.
      {"crust, every switch off",
       DensityType::Crust,
       UpperBoundary::BottomWater,
       kNone,
       kOcean,
       kRho,
       false,
       {}},
      {"crust, water only",
       DensityType::Crust,
       UpperBoundary::BottomWater,
       Only({kWater}),
       kOcean,
       kRho,
       true,
       {{kWater, 0, 4000}}},
      {"crust, defaults",
       DensityType::Crust,
       UpperBoundary::BottomWater,
       kDefaults,
       kOcean,
       kRho,
       true,
       {{2, -4000, 200},
        {3, -4200, 300},
        {4, -4500, 500},
        {5, -5000, 2000},
        {6, -7000, 4000},
        {7, -11000, 2000},
        {8, -13000, 7000}}},
      {"crust, every layer",
       DensityType::Crust,
       UpperBoundary::BottomWater,
       kAll,
       kLand,
       kRho,
       true,
       {{2, 800, 200},
        {3, 600, 300},
        {4, 300, 200},
        {5, 100, 12100},
        {6, -12000, 10000},
        {7, -22000, 13000},
        {8, -35000, 25000}}},
      {"crust, ice sheet with ice on",
       DensityType::Crust,
       UpperBoundary::BottomWater,
       Only({kIce, kUpperSediments}),
       kIceSheet,
       kRho,
       true,
       {{kIce, 3000, 2000}, {kUpperSediments, 1000, 100}}},
      {"crust, ice switch off clears nothing else",
       DensityType::Crust,
       UpperBoundary::BottomWater,
       Only({kUpperSediments}),
       kIceSheet,
       kRho,
       true,
       {{kUpperSediments, 1000, 100}}},
      {"crust, density 0 layer still counts",
       DensityType::Crust,
       UpperBoundary::BottomWater,
       Only({kMiddleSediments, kLowerSediments}),
       kOcean,
       WithRho(kMiddleSediments, 0.0),
       true,
       {{3, -4200, 300}, {4, -4500, 500}}},
      {"crust, top of water below its bottom",
       DensityType::Crust,
       UpperBoundary::BottomWater,
       Only({kWater}),
       kInverted,
       kRho,
       false,
       {}},
      // Topo: ice, sediments and upper crust above sea level, in cells with land.
      {"topo, sea floor", DensityType::Topo, UpperBoundary::BottomWater, kDefaults, kOcean, kRho, false, {}},
      {"topo, bottom of water exactly 0",
       DensityType::Topo,
       UpperBoundary::BottomWater,
       kDefaults,
       BoundaryRecord{0.5, 0.5, {0, 0, 0, -100, -200, -300, -10000, -20000, -30000, -40000}},
       kRho,
       false,
       {}},
      {"topo, 500/500/500/200/-800",
       DensityType::Topo,
       UpperBoundary::BottomWater,
       kDefaults,
       kExample,
       kRho,
       true,
       {{2, 500, 300}, {3, 200, 200}},
       {kRho[2], kRho[3]}},
      {"topo, land cut within the upper crust",
       DensityType::Topo,
       UpperBoundary::BottomWater,
       kDefaults,
       kLand,
       kRho,
       true,
       {{2, 800, 200}, {3, 600, 300}, {4, 300, 200}, {5, 100, 100}},
       {kRho[2], kRho[3], kRho[4], kRho[5]}},
      {"topo, density 0 layer counts in the average only",
       DensityType::Topo,
       UpperBoundary::BottomWater,
       kDefaults,
       kLand,
       WithRho(kMiddleSediments, 0.0),
       true,
       {{2, 800, 200}, {4, 300, 200}, {5, 100, 100}},
       {kRho[2], 0.0, kRho[4], kRho[5]}},
      {"topo, ice on: ice above sea level counts",
       DensityType::Topo,
       UpperBoundary::BottomWater,
       kAll,
       kIceSheet,
       kRho,
       true,
       {{kIce, 3000, 2000}, {2, 1000, 100}, {3, 900, 100}, {4, 800, 100}, {5, 700, 700}},
       {kRho[2], kRho[3], kRho[4], kRho[5]}},
      {"topo, ice off: ice adds neither volume nor mass",
       DensityType::Topo,
       UpperBoundary::BottomWater,
       kDefaults,
       kIceSheet,
       kRho,
       true,
       {{2, 1000, 100}, {3, 900, 100}, {4, 800, 100}, {5, 700, 700}},
       {kRho[2], kRho[3], kRho[4], kRho[5]}},
      {"topo, the water thickness counts in the stack",
       DensityType::Topo,
       UpperBoundary::BottomWater,
       kAll,
       kLake,
       kRho,
       true,
       {{2, 1100, 50}, {3, 1050, 50}, {4, 1000, 100}, {5, 900, 800}},
       {kRho[2], kRho[3], kRho[4], kRho[5]}},
      {"topo, layers below sea level cut to 0",
       DensityType::Topo,
       UpperBoundary::BottomWater,
       kDefaults,
       kShallowLand,
       kRho,
       true,
       {{2, 100, 100}},
       {kRho[2]}},
      {"topo, layer switches other than ice do nothing",
       DensityType::Topo,
       UpperBoundary::BottomWater,
       kNone,
       kExample,
       kRho,
       true,
       {{2, 500, 300}, {3, 200, 200}},
       {kRho[2], kRho[3]}},
      {"topo, only density 0 layers",
       DensityType::Topo,
       UpperBoundary::BottomWater,
       kDefaults,
       kExample,
       std::array<double, kLayerCount>{1.03, 0.917, 0, 0, 0, 0, 2.8, 2.9, 3.3},
       false,
       {},
       {0.0, 0.0}},
  };
  return cases;
}

TEST(CellDensity, BottomWaterCases) {
  for (const CellCase& c : WaterCases()) testing::CheckCase(c, CellVolumes{kGeometry, nullptr});
}

TEST(PrepareCell, SwitchesAndTopOfWater) {
  struct Case {
    std::array<bool, kLayerCount> include;
    BoundaryRecord boundary;
    double rho0, rho1, bound0;
    LayerThickness thickness;
  } cases[] = {
      {kNone, kOcean, 0, 0, 0, {4000, 0, 200, 300, 500, 2000, 4000, 2000, 7000}},
      {Only({kWater}), kOcean, kRho[0], 0, 0, {4000, 0, 200, 300, 500, 2000, 4000, 2000, 7000}},
      {Only({kIce}), kIceSheet, 0, kRho[1], 3000, {0, 2000, 100, 100, 100, 15700, 10000, 15000, 20000}},
      {kAll, kInverted, kRho[0], kRho[1], -4000, {0, 0, 200, 300, 500, 2000, 4000, 2000, 7000}},
  };
  for (const Case& c : cases) {
    BoundaryRecord boundary = c.boundary;
    DensityRecord density{boundary.lon, boundary.lat, kRho};
    RunOptions options;
    options.include = c.include;
    const LayerThickness thickness = PrepareCell(options, boundary, density);
    EXPECT_EQ(density.rho[0], c.rho0);
    EXPECT_EQ(density.rho[1], c.rho1);
    for (int k = 2; k < kLayerCount; ++k) EXPECT_EQ(density.rho[k], kRho[k]);
    EXPECT_EQ(boundary.bound[0], c.bound0);
    for (int k = 1; k < kBoundaryCount; ++k) EXPECT_EQ(boundary.bound[k], c.boundary.bound[k]);
    EXPECT_EQ(thickness, c.thickness);
  }
}

// The plain average grows layer by layer in input order, as if every cell had added to the
// totals directly.
TEST(TopoCellDensity, TotalsGrowInLayerOrder) {
  RunOptions options;
  options.upperBoundary = UpperBoundary::BottomWater;
  RunTotals direct{1.0, 2.0, 0.1, 3.0};
  RunTotals replayed = direct;
  const BoundaryRecord cells[] = {kLand, kExample, kIceSheet, kOcean, kLake};
  for (const BoundaryRecord& cell : cells) {
    BoundaryRecord boundary = cell;
    DensityRecord density{cell.lon, cell.lat, kRho};
    LayerThickness thickness = PrepareCell(options, boundary, density);
    TopoCellDensity(options, boundary, density, thickness, CellVolumes{kGeometry, nullptr}, direct);
    EvaluateCell(options, cell, density, CellVolumes{kGeometry, nullptr}).average.AddTo(replayed);
  }
  double sum = 0.1;
  for (double rho : {kRho[2], kRho[3], kRho[4], kRho[5], kRho[2], kRho[3], kRho[2], kRho[3], kRho[4], kRho[5],
                     kRho[2], kRho[3], kRho[4], kRho[5]}) {
    sum += rho;
  }
  EXPECT_EQ(direct.densitySum, sum);
  EXPECT_EQ(direct.layerCount, 3.0 + 14.0);
  EXPECT_EQ(replayed.densitySum, direct.densitySum);
  EXPECT_EQ(replayed.layerCount, direct.layerCount);
  EXPECT_EQ(direct.totalVolume, 1.0);  // the cell computation never touches the run's volume sums
  EXPECT_EQ(direct.weightedSum, 2.0);
}

}  // namespace
}  // namespace crustdens
