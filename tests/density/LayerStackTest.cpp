// Layers as spherical shells: solved shells held against the closed form in long double, the
// model's own boundaries given back and reproducing the run's volumes through the model's own layer
// volume, stacks without gap or overlap even over an inverted boundary, and the output columns'
// names.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "density/CellDensity.h"
#include "density/CellMass.h"
#include "density/LayerStack.h"
#include "density/OutputColumns.h"
#include "geometry/CellArea.h"
#include "geometry/CellGeometry.h"

namespace crustdens {
namespace {

// The shell segment over a cell between two heights, in long double, factored so that thin shells
// lose no digits.
long double Segment(double lat, double size, double bottom, double top) {
  const long double rad = std::numbers::pi_v<long double> / 180.0L;
  // Clamped at the poles so that no cell reaches beyond them: at latitude 89.5 and size 1 the
  // northern edge is exactly 90.
  const long double north = std::fmin(lat + size / 2, 90.0) * rad,
                    south = std::fmax(lat - size / 2, -90.0) * rad;
  const long double outer = kEarthRadius + static_cast<long double>(top);
  const long double inner = kEarthRadius + static_cast<long double>(bottom);
  // Uses a^3 - b^3 = (a - b)(a^2 + ab + b^2) with a - b taken from the heights themselves.
  // Subtracting two nearly equal cubes would lose the digits of a shell 1e-3 m thick.
  return size * rad * (std::sin(north) - std::sin(south)) / 3.0L * (static_cast<long double>(top) - bottom) *
         (outer * outer + outer * inner + inner * inner);
}

TEST(LayerStack, ShellsHoldTheirVolumesThinOrThick) {
  struct Case {
    double lat, size, bottom, thickness;
  };
  // Thicknesses run from 1e-3 m to 30 km, below, at and above height 0, with cells touching either
  // pole and one of half a degree.
  for (const Case c : {Case{0.5, 1, 0, 1e-3}, Case{0.5, 1, -4000, 1}, Case{60.5, 1, 2000, 1000},
                       Case{89.5, 1, -40000, 30000}, Case{-89, 2, 100, 5000}, Case{45.25, 0.5, -9000, 7}}) {
    SCOPED_TRACE(testing::Message() << c.lat << " " << c.size << " " << c.bottom << " " << c.thickness);
    // Dereferenced without a check, so a new case must use a size that OfSize accepts.
    const CellGrid cells = *CellGrid::OfSize(c.size);
    const double omega = CellSolidAngle(cells, c.lat);
    const auto volume = static_cast<double>(Segment(c.lat, c.size, c.bottom, c.bottom + c.thickness));
    const double top = ShellTop(kEarthRadius, omega, c.bottom, volume);
    // The relative part sets the limit for thick shells (3e-8 m for 30000 m), the absolute part
    // for thin ones (about 1e-12 m for 1e-3 m).
    EXPECT_NEAR(top - c.bottom, c.thickness, 1e-12 * c.thickness + 1e-12);
    EXPECT_NEAR(static_cast<double>(Segment(c.lat, c.size, c.bottom, top)), volume, 1e-12 * volume);
    // Goes back from the solved top, not from the exact one, so the two solvers are checked as
    // inverses of each other.
    EXPECT_NEAR(ShellBottom(kEarthRadius, omega, top, volume), c.bottom, 1e-12 * c.thickness + 1e-9);
    // The area of the cell: the shell of 1 m over it is omega (R^2 + R + 1/3).
    const long double R = kEarthRadius;
    // Dividing by 1 + 1/R + 1/(3R^2) turns omega (R^2 + R + 1/3) into omega R^2, the area at
    // radius R.
    EXPECT_NEAR(CellArea(cells, c.lat, kEarthRadius),
                static_cast<double>(Segment(c.lat, c.size, 0, 1) / (1 + 1 / R + 1 / (3 * R * R))),
                1e-9 * CellArea(cells, c.lat, kEarthRadius));
  }
}

struct ModelCase {
  const char* name;
  DensityType type;
  LayerFlags include;
  // Ten boundaries for nine layers: layer k lies between bound[k] and bound[k + 1], and equal
  // neighbours mean the layer is absent.
  BoundaryRecord cell;
};

// Cells with the water as upper boundary: their layers are bounded by the model, cut at the bottom
// of the water in a topo run.
const ModelCase kModelCases[] = {
    {"sea, crust",
     DensityType::Crust,
     {true, true, true, true, true, true, true, true, true},
     {0.5, 0.5, {0, -4000, -4000, -4300, -4800, -5200, -9000, -14000, -19000, -30000}}},
    {"land with ice, topo",
     DensityType::Topo,
     {false, true, true, true, true, true, true, true, true},
     {-45.5, 72.5, {2500, 2500, 500, 500, 200, -100, -12000, -22000, -33000, -45000}}},
    {"lake above sea level, topo",
     DensityType::Topo,
     {false, false, true, true, true, true, true, true, true},
     {30.5, -2.5, {1200, 1100, 1100, 1050, 700, 300, -8000, -18000, -30000, -40000}}},
    {"land, topo",
     DensityType::Topo,
     {false, false, true, true, true, true, true, true, true},
     {10.5, 45.5, {1200, 1200, 1200, 900, 400, -300, -9000, -20000, -30000, -40000}}},
};

TEST(LayerStack, TheModelsBoundariesGiveTheRunsVolumes) {
  const CellGeometry geometry(kEarthRadius);
  const DensityRecord rho{0, 0, {1.02, 0.92, 2.1, 2.3, 2.5, 2.7, 2.85, 2.95, 3.3}};
  for (const ModelCase& c : kModelCases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.densityType = c.type;
    options.upperBoundary = UpperBoundary::BottomWater;
    options.include = c.include;
    const CellOutcome outcome = EvaluateCell(options, c.cell, rho, {geometry});
    ASSERT_TRUE(outcome.result.accepted);
    // Built from the shape the run itself found, so the stack and the volumes compared below
    // describe the same cell.
    const LayerStack stack = CellLayerStack(options, c.cell, outcome.result.shape);
    // Bottom of the last layer that has a shell; empty until the first one, which has nothing
    // above it to meet.
    std::optional<double> above;
    for (int k = 0; k < kLayerCount; ++k) {
      // A NaN top marks a layer without a shell. `above` is left alone, so the next shell must
      // still start where the last one ended.
      if (std::isnan(stack[k].top)) continue;
      const double volume =
          geometry.CellLayerVolume(c.cell.lon, c.cell.lat, stack[k].top, stack[k].top - stack[k].bottom);
      // The tolerance is a share of the whole cell's volume, so a layer of little or no volume is
      // not held to a vanishing limit.
      EXPECT_NEAR(volume, outcome.result.shape.volume[k], 1e-12 * outcome.result.volume) << k;
      if (above) {
        EXPECT_EQ(stack[k].top, *above) << k;
      }
      above = stack[k].bottom;
      // Only a crust run has to give the boundaries back untouched; a topo run may cut them, so
      // there the volumes and the joins are the check.
      if (c.type == DensityType::Crust) {
        EXPECT_EQ(stack[k].top, c.cell.bound[k]);
        EXPECT_EQ(stack[k].bottom, c.cell.bound[k + 1]);
      }
    }
  }
}

TEST(LayerStack, AnInvertedBoundaryHangsTheLayersBelowFromWhereTheOneAboveEnds) {
  const CellGeometry geometry(kEarthRadius);
  RunOptions options;
  options.densityType = DensityType::Crust;
  options.upperBoundary = UpperBoundary::BottomWater;
  // The top of the middle sediments lies above the top of the upper sediments.
  const BoundaryRecord cell{
      5.5, 20.5, {0, -3000, -3000, -3200, -2900, -4000, -10000, -20000, -30000, -40000}};
  const DensityRecord rho{5.5, 20.5, {1.02, 0.92, 2.1, 2.3, 2.5, 2.7, 2.85, 2.95, 3.3}};
  // bound[4] = -2900 lies above bound[3] = -3200, so layer 3 gets no volume. Hung from -3000,
  // layer 2 ends at -3200 and layer 4 runs from there to -4000.
  const CellOutcome outcome = EvaluateCell(options, cell, rho, {geometry});
  const LayerStack stack = CellLayerStack(options, cell, outcome.result.shape);
  EXPECT_EQ(stack[kUpperSediments].top, -3000);
  for (int k = kUpperSediments; k < kLayerCount; ++k) {
    // Equality is allowed because the layer over the inverted boundary has zero thickness.
    EXPECT_LE(stack[k].bottom, stack[k].top) << k;
    if (k > kUpperSediments) {
      EXPECT_EQ(stack[k].top, stack[k - 1].bottom) << k;
    }
    const double shell = static_cast<double>(Segment(cell.lat, 1, stack[k].bottom, stack[k].top));
    // Looser than the checks above because the closed form has spherical faces and the model's
    // cells have flat ones. A layer of zero volume gets zero tolerance, so its top and bottom must
    // coincide.
    EXPECT_NEAR(shell, outcome.result.shape.volume[k], 2e-4 * outcome.result.shape.volume[k]) << k;
  }
}

TEST(LayerStack, LayerDensitiesAreInKilogramsPerCubicMetreForCountedLayersOnly) {
  RunOptions options;  // topo, the grid: upper sediments to upper crust
  const DensityRecord rho{0, 0, {1.02, 0.92, 2.1, 2.3, 2.5, 2.7, 2.85, 2.95, 3.3}};
  const auto density = LayerDensities(options, rho);
  // Ice and middle crust are the layers just outside the counted range at either end. NaN tells a
  // layer that is not counted from one whose density is 0.
  EXPECT_TRUE(std::isnan(density[kIce]) && std::isnan(density[kMiddleCrust]));
  EXPECT_DOUBLE_EQ(density[kUpperSediments], 2100.0);
  EXPECT_DOUBLE_EQ(density[kUpperCrust], 2700.0);
  CellResult cell;
  cell.density = 2.5;
  cell.volume = 4e12;
  // The density is in g/cm^3 and the volume in m^3: 2.5 * 1000 * 4e12 = 1e16 kg.
  EXPECT_DOUBLE_EQ(CellMass(cell), 1e16);
}

TEST(OutputColumns, NamesAreReadInTheirOrderAndRefusedWhenUnknownOrRepeated) {
  using Columns = std::vector<OutputColumn>;
  // The result is a variant: the columns in the order given, or a string when the list is refused.
  const auto parsed = ParseOutputColumns("mass,lon,lat,load");
  ASSERT_TRUE(std::holds_alternative<Columns>(parsed));
  EXPECT_EQ(std::get<Columns>(parsed),
            (Columns{OutputColumn::Mass, OutputColumn::Lon, OutputColumn::Lat, OutputColumn::Load}));
  // In turn: an empty list, an empty name after the comma, a repeated name, a wrong letter case
  // and an unknown name.
  for (const char* bad : {"", "lon,", "lon,lon", "Lon", "lon,weight"})
    EXPECT_TRUE(std::holds_alternative<std::string>(ParseOutputColumns(bad))) << bad;
  const Columns columns{OutputColumn::Lon, OutputColumn::Density, OutputColumn::Mass};
  // Header and values share the column widths, here 15, 13 and 17 characters, so a change to one
  // needs the same change to the other.
  EXPECT_EQ(ColumnsHeader(columns), "            lon      density             mass\n");
  std::string line;
  // Appends to `line` without clearing it, so the caller starts each line with an empty string.
  AppendColumnsLine(line, columns, CellLineValues{.lon = 0.5, .density = 2.71, .mass = 1.5e16});
  EXPECT_EQ(line, "     0.50000000        2.710  1.500000000e+16\n");
}

}  // namespace
}  // namespace crustdens
