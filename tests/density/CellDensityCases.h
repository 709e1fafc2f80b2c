// A table row of the cell density tests and its check: the layer pieces a case should count,
// each a layer volume (top and thickness) or a grid volume (down to a level), with the layer's
// density; the expected result is their volume-weighted mean, computed here piece by piece.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "density/CellDensity.h"

namespace crustdens::testing {

inline constexpr std::array<bool, kLayerCount> kNone{};
inline constexpr std::array<bool, kLayerCount> kAll{true, true, true, true, true, true, true, true, true};
inline constexpr std::array<bool, kLayerCount> kDefaults{false, false, true, true, true,
                                                         true,  true,  true, true};

struct Piece {
  int layer;
  double top;  // the level, for a grid piece
  double thickness = 0.0;
  bool grid = false;
};
inline Piece GridPiece(int layer, double level) { return Piece{layer, level, 0.0, true}; }

struct CellCase {
  const char* name;
  DensityType type;
  UpperBoundary upper;
  std::array<bool, kLayerCount> include;
  BoundaryRecord boundary;
  std::array<double, kLayerCount> rho;
  bool accepted;
  std::vector<Piece> pieces;         // what counts, when accepted
  std::vector<double> average = {};  // the plain-average terms, in order
};

inline void CheckCase(const CellCase& c, const CellVolumes& volumes) {
  SCOPED_TRACE(c.name);
  RunOptions options;
  options.densityType = c.type;
  options.upperBoundary = c.upper;
  options.include = c.include;
  const DensityRecord density{c.boundary.lon, c.boundary.lat, c.rho};
  const CellOutcome outcome = EvaluateCell(options, c.boundary, density, volumes);

  ASSERT_EQ(outcome.result.accepted, c.accepted);
  ASSERT_EQ(outcome.average.count, static_cast<int>(c.average.size()));
  for (int i = 0; i < outcome.average.count; ++i) EXPECT_EQ(outcome.average.rho[i], c.average[i]);
  if (!c.accepted) return;

  double volume = 0.0;
  double weighted = 0.0;
  for (const Piece& p : c.pieces) {
    const double v =
        p.grid ? volumes.topography->TopographyVolume(c.boundary.lon, c.boundary.lat, p.top)
               : volumes.geometry.CellLayerVolume(c.boundary.lon, c.boundary.lat, p.top, p.thickness);
    ASSERT_GT(v, 0.0) << "piece of layer " << p.layer << " is empty: the case shows nothing";
    volume += v;
    weighted += v * c.rho[p.layer];
  }
  EXPECT_NEAR(outcome.result.volume, volume, 1e-12 * volume);
  EXPECT_NEAR(outcome.result.density, weighted / volume, 1e-12 * std::fabs(weighted / volume));
}

}  // namespace crustdens::testing
