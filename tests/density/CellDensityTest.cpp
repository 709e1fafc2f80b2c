// Cell density: the layer switches, both density types, the clipping of Topo layers at sea level
// and the plain-average terms, against the layer pieces each case should count.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "density/CellDensity.h"
#include "density/CellDensityCases.h"
#include "density/CountedLayers.h"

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

constexpr auto kCrust = DensityType::Crust;
constexpr auto kTopo = DensityType::Topo;
constexpr auto kWaterTop = UpperBoundary::BottomWater;
constexpr auto kGridTop = UpperBoundary::ElevationGrid;

// A quarter-degree grid over longitude 0 to 12 and latitude 0 to 2; the cells along latitude 0.5:
// sea at longitude 0.5, a hill of 200 to 1400 m at 2.5, one node of 50 m among sea nodes at 4.5,
// nodes of exactly 0 at 6.5, blank nodes at 8.5, blank nodes and one of 300 m at 10.5.
const BoundaryRecord kGridSea{0.5, 0.5, {500, 500, 500, 200, -800, -1000, -15000, -25000, -35000, -45000}};
const BoundaryRecord kHill{2.5, 0.5, {500, 500, 500, 200, -800, -1000, -15000, -25000, -35000, -45000}};
const BoundaryRecord kHillLowSediments{
    2.5, 0.5, {300, 300, 300, -100, -500, -700, -15000, -25000, -35000, -45000}};
const BoundaryRecord kHillIce{2.5, 0.5, {3000, 3000, 1000, 900, 800, 700, -15000, -25000, -40000, -60000}};
const BoundaryRecord kOneNode{4.5, 0.5, {500, 500, 500, 200, -800, -1000, -15000, -25000, -35000, -45000}};
const BoundaryRecord kZeroNodes{6.5, 0.5, {500, 500, 500, 200, -800, -1000, -15000, -25000, -35000, -45000}};
const BoundaryRecord kBlankNodes{8.5, 0.5, {500, 500, 500, 200, -800, -1000, -15000, -25000, -35000, -45000}};
const BoundaryRecord kBlankAndLand{
    10.5, 0.5, {500, 500, 500, 200, -800, -1000, -15000, -25000, -35000, -45000}};

float TestGridNode(std::uint32_t ix, std::uint32_t iy) {
  const std::uint32_t cell = ix / 4;  // the cell whose squares start at column ix
  switch (cell) {
    case 0:
      return -3000.0f;
    case 2:
      return 200.0f + 200.0f * static_cast<float>(ix % 4 + iy % 4);
    case 4:
      return ix == 17 && iy == 1 ? 50.0f : -100.0f;
    case 6:
      return 0.0f;
    case 8:
      return kBlankNode;
    case 10:
      return ix == 41 && iy == 2 ? 300.0f : kBlankNode;
    default:
      return -500.0f;
  }
}

std::unique_ptr<GridImport> MakeTestGrid() {
  auto grid = std::make_unique<GridImport>(MessageSink{});
  grid->nx = 49;
  grid->ny = 9;
  grid->xmin = 0.0;
  grid->ymin = 0.0;
  grid->dx = grid->dy = 0.25;
  grid->formatCode = kFormatSurfer7;
  EXPECT_TRUE(grid->DeriveFromSpacing());
  for (std::uint32_t ix = 0; ix < grid->nx; ++ix) {
    for (std::uint32_t iy = 0; iy < grid->ny; ++iy) grid->data[ix][iy] = TestGridNode(ix, iy);
  }
  return grid;
}

// clang-format off
const std::vector<CellCase>& Cases() {
  using testing::GridPiece;
  static const std::vector<CellCase> cases = {
    // Crust: the switched-on layers of the whole column, whatever their density.
    {"crust, every switch off", kCrust, kWaterTop, kNone, kOcean, kRho, false, {}},
    {"crust, water only", kCrust, kWaterTop, Only({kWater}), kOcean, kRho, true, {{kWater, 0, 4000}}},
    {"crust, defaults", kCrust, kWaterTop, kDefaults, kOcean, kRho, true,
     {{2, -4000, 200}, {3, -4200, 300}, {4, -4500, 500}, {5, -5000, 2000}, {6, -7000, 4000}, {7, -11000, 2000},
      {8, -13000, 7000}}},
    {"crust, every layer", kCrust, kWaterTop, kAll, kLand, kRho, true,
     {{2, 800, 200}, {3, 600, 300}, {4, 300, 200}, {5, 100, 12100}, {6, -12000, 10000}, {7, -22000, 13000},
      {8, -35000, 25000}}},
    {"crust, ice sheet with ice on", kCrust, kWaterTop, Only({kIce, kUpperSediments}), kIceSheet, kRho, true,
     {{kIce, 3000, 2000}, {kUpperSediments, 1000, 100}}},
    {"crust, ice switch off", kCrust, kWaterTop, Only({kUpperSediments}), kIceSheet, kRho, true,
     {{kUpperSediments, 1000, 100}}},
    {"crust, density 0 layer still counts", kCrust, kWaterTop, Only({kMiddleSediments, kLowerSediments}), kOcean,
     WithRho(kMiddleSediments, 0.0), true, {{3, -4200, 300}, {4, -4500, 500}}},
    {"crust, top of water below its bottom", kCrust, kWaterTop, Only({kWater}), kInverted, kRho, false, {}},
    // Crust with the grid: its surface down to the bottom of the upper sediments replaces the
    // water, the ice and the upper sediments.
    {"crust, grid, water only", kCrust, kGridTop, Only({kWater}), kHill, kRho, false, {}},
    {"crust, grid, water and ice never count", kCrust, kGridTop, Only({kWater, kIce}), kHillIce, kRho, false, {}},
    {"crust, grid, defaults", kCrust, kGridTop, kDefaults, kHill, kRho, true,
     {GridPiece(2, 200), {3, 200, 1000}, {4, -800, 200}, {5, -1000, 14000}, {6, -15000, 10000},
      {7, -25000, 10000}, {8, -35000, 10000}}},
    {"crust, grid, every switch", kCrust, kGridTop, kAll, kHill, kRho, true,
     {GridPiece(2, 200), {3, 200, 1000}, {4, -800, 200}, {5, -1000, 14000}, {6, -15000, 10000},
      {7, -25000, 10000}, {8, -35000, 10000}}},
    {"crust, grid, upper sediments off", kCrust, kGridTop, Only({3, 4, 5, 6, 7, 8}), kHill, kRho, true,
     {{3, 200, 1000}, {4, -800, 200}, {5, -1000, 14000}, {6, -15000, 10000}, {7, -25000, 10000},
      {8, -35000, 10000}}},
    {"crust, grid, upper sediments only, under the sea", kCrust, kGridTop, Only({kUpperSediments}), kGridSea,
     kRho, false, {}},
    // Topo: ice, sediments and upper crust above sea level, in cells with land.
    {"topo, sea floor", kTopo, kWaterTop, kDefaults, kOcean, kRho, false, {}},
    {"topo, bottom of water exactly 0", kTopo, kWaterTop, kDefaults,
     BoundaryRecord{0.5, 0.5, {0, 0, 0, -100, -200, -300, -10000, -20000, -30000, -40000}}, kRho, false, {}},
    {"topo, 500/500/500/200/-800", kTopo, kWaterTop, kDefaults, kExample, kRho, true,
     {{2, 500, 300}, {3, 200, 200}}, {kRho[2], kRho[3]}},
    {"topo, land cut within the upper crust", kTopo, kWaterTop, kDefaults, kLand, kRho, true,
     {{2, 800, 200}, {3, 600, 300}, {4, 300, 200}, {5, 100, 100}}, {kRho[2], kRho[3], kRho[4], kRho[5]}},
    {"topo, density 0 layer counts in the average only", kTopo, kWaterTop, kDefaults, kLand,
     WithRho(kMiddleSediments, 0.0), true, {{2, 800, 200}, {4, 300, 200}, {5, 100, 100}},
     {kRho[2], 0.0, kRho[4], kRho[5]}},
    {"topo, ice on: ice above sea level counts", kTopo, kWaterTop, kAll, kIceSheet, kRho, true,
     {{kIce, 3000, 2000}, {2, 1000, 100}, {3, 900, 100}, {4, 800, 100}, {5, 700, 700}},
     {kRho[2], kRho[3], kRho[4], kRho[5]}},
    {"topo, ice off: ice adds neither volume nor mass", kTopo, kWaterTop, kDefaults, kIceSheet, kRho, true,
     {{2, 1000, 100}, {3, 900, 100}, {4, 800, 100}, {5, 700, 700}}, {kRho[2], kRho[3], kRho[4], kRho[5]}},
    {"topo, the water thickness counts in the stack", kTopo, kWaterTop, kAll, kLake, kRho, true,
     {{2, 1100, 50}, {3, 1050, 50}, {4, 1000, 100}, {5, 900, 800}}, {kRho[2], kRho[3], kRho[4], kRho[5]}},
    {"topo, layers below sea level cut to 0", kTopo, kWaterTop, kDefaults, kShallowLand, kRho, true,
     {{2, 100, 100}}, {kRho[2]}},
    {"topo, layer switches other than ice do nothing", kTopo, kWaterTop, kNone, kExample, kRho, true,
     {{2, 500, 300}, {3, 200, 200}}, {kRho[2], kRho[3]}},
    {"topo, only density 0 layers", kTopo, kWaterTop, kDefaults, kExample,
     std::array<double, kLayerCount>{1.03, 0.917, 0, 0, 0, 0, 2.8, 2.9, 3.3}, false, {}, {0.0, 0.0}},
    // Topo with the grid: the grid decides where there is land and gives the upper sediments'
    // volume down to their bottom, never below sea level.
    {"topo, grid, no node above 0", kTopo, kGridTop, kDefaults, kGridSea, kRho, false, {}},
    {"topo, grid, nodes of exactly 0", kTopo, kGridTop, kDefaults, kZeroNodes, kRho, false, {}},
    {"topo, grid, blank nodes are no land", kTopo, kGridTop, kDefaults, kBlankNodes, kRho, false, {}},
    {"topo, grid, 500/500/500/200/-800 under a hill", kTopo, kGridTop, kDefaults, kHill, kRho, true,
     {GridPiece(2, 200), {3, 200, 200}}, {kRho[2], kRho[3]}},
    {"topo, grid, sediment bottom below sea level: level 0", kTopo, kGridTop, kDefaults, kHillLowSediments, kRho,
     true, {GridPiece(2, 0)}, {kRho[2]}},
    {"topo, grid, ice stays out", kTopo, kGridTop, kAll, kHillIce, kRho, true,
     {GridPiece(2, 900), {3, 900, 100}, {4, 800, 100}, {5, 700, 700}}, {kRho[2], kRho[3], kRho[4], kRho[5]}},
    {"topo, grid, topography without sediment density", kTopo, kGridTop, kDefaults, kHill,
     WithRho(kUpperSediments, 0.0), false, {}, {0.0}},
    {"topo, grid, one node of land below the sediment bottom", kTopo, kGridTop, kDefaults, kOneNode, kRho, true,
     {{3, 200, 200}}, {kRho[2], kRho[3]}},
    // Every triangle at the lone node of land has a blank corner: no surface rises above 0.
    {"topo, grid, land only among blank nodes is no land", kTopo, kGridTop, kDefaults, kBlankAndLand, kRho,
     false, {}},
  };
  return cases;
}
// clang-format on

TEST(CellDensity, Cases) {
  const auto grid = MakeTestGrid();
  const GridTopography topography(kEarthRadius, *grid);
  for (const CellCase& c : Cases()) testing::CheckCase(c, CellVolumes{kGeometry, &topography});
}

// A grid piece that is empty where the case says none counts: checks the table's own premises.
TEST(CellDensity, GridPiecesThatMustBeEmpty) {
  const auto grid = MakeTestGrid();
  const GridTopography topography(kEarthRadius, *grid);
  EXPECT_EQ(topography.TopographyVolume(kOneNode.lon, kOneNode.lat, 200.0), 0.0);
  EXPECT_EQ(topography.TopographyVolume(kBlankAndLand.lon, kBlankAndLand.lat, 200.0), 0.0);
  EXPECT_FALSE(topography.CellHasLand(kBlankAndLand.lon, kBlankAndLand.lat));
  EXPECT_GT(topography.TopographyVolume(kHill.lon, kHill.lat, 0.0), 0.0);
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

// Every type, upper boundary and column with sets of switches: none, the defaults, all, and two that
// change something only in some runs.
std::vector<RunOptions> EveryRunOptions() {
  std::vector<RunOptions> all;
  for (const DensityType type : {kCrust, kTopo}) {
    for (const UpperBoundary upper : {kWaterTop, kGridTop}) {
      for (const ColumnTop column : {ColumnTop::Model, ColumnTop::Surface}) {
        for (const auto& include : {kNone, kDefaults, kAll, Only({kWater}), Only({kIce, kUpperCrust})}) {
          RunOptions options;
          options.densityType = type;
          options.upperBoundary = upper;
          options.column = column;
          options.include = include;
          all.push_back(options);
        }
      }
    }
  }
  return all;
}

// The layers a run says it counted are those whose density changes a cell's: each layer's density
// is changed in turn, on a cell with every layer present (water over land for a crust run, land
// to the top of the water for a topo run), for every type, upper boundary, column and set of
// switches.
TEST(CountedLayers, AreTheLayersWhoseDensityChangesACell) {
  const auto grid = MakeTestGrid();
  const GridTopography topography(kEarthRadius, *grid);
  const CellVolumes volumes{kGeometry, &topography};
  // On the hill, whose relief of 200 to 1400 m rises above the top of the middle sediments.
  const BoundaryRecord cells[] = {
      {2.5, 0.5, {3200, 3000, 2800, 2500, 2200, 1900, 1500, -20000, -30000, -40000}},
      {2.5, 0.5, {1000, 1000, 900, 200, 150, 100, 50, -20000, -30000, -40000}},
  };
  for (const RunOptions& options : EveryRunOptions()) {
    const LayerFlags counted = CountedLayers(options);
    for (int k = 0; k < kLayerCount; ++k) {
      bool changes = false;
      for (const BoundaryRecord& cell : cells) {
        const CellResult plain = EvaluateCell(options, cell, {cell.lon, cell.lat, kRho}, volumes).result;
        const CellResult other =
            EvaluateCell(options, cell, {cell.lon, cell.lat, WithRho(k, kRho[k] + 0.5)}, volumes).result;
        changes |= plain.accepted != other.accepted || plain.density != other.density;
      }
      EXPECT_EQ(counted[k], changes) << "type " << static_cast<int>(options.densityType) << ", upper "
                                     << static_cast<int>(options.upperBoundary) << ", column "
                                     << static_cast<int>(options.column) << ", layer " << k;
    }
  }
}

// A cell's shape does not depend on its densities: densities weighed over the shape a cell got
// with other densities give, to the last bit, what the cell computed with them gives (its
// outcome, its terms of the plain average), for every type, upper boundary and set of switches,
// on cells of land, sea, ice and relief, with densities of 0, below 0 and beyond any range.
TEST(WeighCell, OverAShapeGivesTheCellsOwnDensityForAnyDensities) {
  const auto grid = MakeTestGrid();
  const GridTopography topography(kEarthRadius, *grid);
  const CellVolumes volumes{kGeometry, &topography};
  const BoundaryRecord cells[] = {kOcean,       kLand,     kExample,     kIceSheet, kLake,
                                  kShallowLand, kInverted, kGridSea,     kHill,     kHillLowSediments,
                                  kHillIce,     kOneNode,  kBlankAndLand};
  const std::array<double, kLayerCount> densitySets[] = {kRho,
                                                         WithRho(kUpperSediments, 0.0),
                                                         WithRho(kMiddleSediments, -1.0),
                                                         WithRho(kUpperCrust, 0.0),
                                                         WithRho(kIce, 1e308),
                                                         {0, 0, 0, 0, 0, 0, 0, 0, 0},
                                                         {-1, -1, -1, -1, -1, -1, -1, -1, -1}};
  for (const RunOptions& options : EveryRunOptions()) {
    for (const BoundaryRecord& cell : cells) {
      const CellShape shape = EvaluateCell(options, cell, {cell.lon, cell.lat, kRho}, volumes).result.shape;
      for (const auto& rho : densitySets) {
        const DensityRecord density{cell.lon, cell.lat, rho};
        const CellOutcome own = EvaluateCell(options, cell, density, volumes);
        const CellOutcome weighed = WeighCell(options, shape, density);
        SCOPED_TRACE(::testing::Message()
                     << "type " << static_cast<int>(options.densityType) << ", upper "
                     << static_cast<int>(options.upperBoundary) << ", cell " << cell.lon << " " << cell.lat
                     << ", rho " << rho[0] << " " << rho[1] << " " << rho[2]);
        EXPECT_EQ(weighed.result.accepted, own.result.accepted);
        EXPECT_EQ(weighed.result.notFinite, own.result.notFinite);
        EXPECT_EQ(weighed.result.volume, own.result.volume);
        EXPECT_EQ(weighed.result.density, own.result.density);
        EXPECT_EQ(weighed.result.shape.volume, own.result.shape.volume);
        if (!CountedVolumeDependsOnDensities(options) && weighed.result.accepted) {
          EXPECT_EQ(weighed.result.volume,
                    EvaluateCell(options, cell, {cell.lon, cell.lat, kRho}, volumes).result.volume);
        }
        ASSERT_EQ(weighed.average.count, own.average.count);
        for (int i = 0; i < own.average.count; ++i) EXPECT_EQ(weighed.average.rho[i], own.average.rho[i]);
      }
    }
  }
}

// The layer volumes a cell keeps are those its density counted: a crust cell's counted layers add
// up to its volume, and a layer the run does not count keeps 0.
TEST(WeighCell, CountedLayerVolumesAddUpToTheCellsVolume) {
  RunOptions options;
  options.densityType = kCrust;
  options.upperBoundary = kWaterTop;
  for (const auto& include : {kDefaults, kAll, Only({kWater, kUpperCrust})}) {
    options.include = include;
    const CellResult result =
        EvaluateCell(options, kExample, {kExample.lon, kExample.lat, kRho}, CellVolumes{kGeometry, nullptr})
            .result;
    ASSERT_TRUE(result.accepted);
    double sum = 0.0;
    for (int k = 0; k < kLayerCount; ++k) {
      if (include[k]) {
        sum += result.shape.volume[k];
        // Each layer's volume is that of its own shell, apart from the others.
        EXPECT_EQ(result.shape.volume[k],
                  kGeometry.CellLayerVolume(kExample.lon, kExample.lat, kExample.bound[k],
                                            kExample.bound[k] - kExample.bound[k + 1]));
      } else {
        EXPECT_EQ(result.shape.volume[k], 0.0) << k;
      }
    }
    EXPECT_EQ(sum, result.volume);
  }
}

TEST(CountedLayers, SwitchesWithoutEffectAreTheSwitchedLayersARunDoesNotLookAt) {
  RunOptions options;
  options.densityType = kTopo;
  options.upperBoundary = kGridTop;
  EXPECT_EQ(SwitchesWithoutEffect(kAll, options).names, LayerNameList(kAll));
  options.upperBoundary = kWaterTop;
  EXPECT_EQ(SwitchesWithoutEffect(Only({kIce, kUpperCrust}), options).names,
            std::vector<std::string>{"upcrust"});
  options.densityType = kCrust;
  EXPECT_TRUE(SwitchesWithoutEffect(kAll, options).names.empty());
  options.upperBoundary = kGridTop;
  EXPECT_EQ(SwitchesWithoutEffect(kAll, options).names, (std::vector<std::string>{"water", "ice"}));
  EXPECT_EQ(LayerNameList(CountedLayers(options)),
            (std::vector<std::string>{"upsed", "midsed", "lowsed", "upcrust", "midcrust", "lowcrust",
                                      "undermoho"}));
  EXPECT_EQ(ColumnChoiceWithoutEffect(options), "");
  // The grid's surface as the top of every layer: the ice counts as ice, the water never.
  options.column = ColumnTop::Surface;
  options.include = kAll;
  EXPECT_EQ(SwitchesWithoutEffect(kAll, options).names, std::vector<std::string>{"water"});
  EXPECT_EQ(LayerNameList(CountedLayers(options)).front(), "ice");
  EXPECT_EQ(ColumnChoiceWithoutEffect(options), "");
  options.densityType = kTopo;
  EXPECT_EQ(SwitchesWithoutEffect(Only({kIce, kUpperCrust}), options).names,
            std::vector<std::string>{"upcrust"});
  // Without the grid the choice changes nothing, and says so.
  options.upperBoundary = kWaterTop;
  EXPECT_NE(ColumnChoiceWithoutEffect(options), "");
  EXPECT_FALSE(SurfaceColumn(options));
}

// Why the switches a run does not look at change nothing: one reason for each type, upper boundary
// and column, and none exactly where the run looks at every switch.
TEST(CountedLayers, WhySwitchesIdleNamesOneReasonPerChoice) {
  struct Case {
    DensityType type;
    UpperBoundary upper;
    ColumnTop column;
    IdleSwitchesReason reason;
  };
  const Case cases[] = {
      {kTopo, kGridTop, ColumnTop::Model, IdleSwitchesReason::TopoTakesRelief},
      {kTopo, kGridTop, ColumnTop::Surface, IdleSwitchesReason::TopoCountsOnlyIce},
      {kTopo, kWaterTop, ColumnTop::Model, IdleSwitchesReason::TopoCountsOnlyIce},
      {kCrust, kGridTop, ColumnTop::Model, IdleSwitchesReason::GridReplacesWaterAndIce},
      {kCrust, kGridTop, ColumnTop::Surface, IdleSwitchesReason::GridReplacesWater},
      {kCrust, kWaterTop, ColumnTop::Model, IdleSwitchesReason::None},
      {kCrust, kWaterTop, ColumnTop::Surface, IdleSwitchesReason::None},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.densityType = c.type;
    options.upperBoundary = c.upper;
    options.column = c.column;
    const auto idle = SwitchesWithoutEffect(kAll, options).names;
    EXPECT_EQ(WhySwitchesIdle(options), c.reason) << idle.size();
    EXPECT_EQ(idle.empty(), c.reason == IdleSwitchesReason::None);
    const LayerFlags lookedAt = SwitchesLookedAt(options);
    LayerFlags notLookedAt{};
    for (int k = 0; k < kLayerCount; ++k) notLookedAt[k] = !lookedAt[k];
    EXPECT_EQ(LayerNameList(notLookedAt), idle);
  }
}

}  // namespace
}  // namespace crustdens
