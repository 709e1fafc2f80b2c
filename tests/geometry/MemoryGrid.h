// Elevation grids held in memory for the geometry tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>

#include "grid/model/GridImport.h"

namespace crustdens {

// An in-memory grid of nx x ny nodes at origin (x0, y0) and spacing d, filled by f(ix, iy).
inline std::unique_ptr<GridImport> MakeGrid(std::uint32_t nx, std::uint32_t ny, double x0, double y0,
                                            double d,
                                            const std::function<float(std::uint32_t, std::uint32_t)>& f) {
  auto grid = std::make_unique<GridImport>(MessageSink{});
  grid->nx = nx;
  grid->ny = ny;
  grid->xmin = x0;
  grid->ymin = y0;
  grid->dx = d;
  grid->dy = d;
  grid->formatCode = kFormatSurfer7;
  EXPECT_TRUE(grid->DeriveFromSpacing());
  for (std::uint32_t ix = 0; ix < nx; ++ix)
    for (std::uint32_t iy = 0; iy < ny; ++iy) grid->data[ix][iy] = f(ix, iy);
  return grid;
}

// Relief around sea level (normal, 50 m mean, 400 m deviation) with 1 % blank and 0.2 %
// not-a-number nodes, drawn from rng node by node.
inline std::unique_ptr<GridImport> NoisyRelief(std::uint32_t nx, std::uint32_t ny, double x0, double y0,
                                               double d, std::mt19937& rng) {
  std::normal_distribution<float> relief(50.0f, 400.0f);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  return MakeGrid(nx, ny, x0, y0, d, [&](auto, auto) {
    const float v = relief(rng);
    const double c = chance(rng);
    return c < 0.01 ? kBlankNode : c < 0.012 ? std::nanf("") : v;
  });
}

}  // namespace crustdens
