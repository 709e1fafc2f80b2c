// The options a run is started with, its running totals and the outcome of one cell.
#pragma once

#include <array>

#include "density/Records.h"
#include "geometry/CellGrid.h"

namespace crustdens {

enum class DensityType : int { Topo = 0, Crust = 1 };
enum class UpperBoundary : int { ElevationGrid = 0, BottomWater = 1 };
// With the grid as upper boundary: the model's column, the grid replacing it from its surface down
// to the bottom of the upper sediments (Model), or the grid's surface as the top of every layer
// (Surface).
enum class ColumnTop : int { Model = 0, Surface = 1 };

struct RunOptions {
  DensityType densityType = DensityType::Topo;
  UpperBoundary upperBoundary = UpperBoundary::ElevationGrid;
  ColumnTop column = ColumnTop::Model;
  // One switch per layer, in layer order. The window's defaults: all but water and ice.
  std::array<bool, kLayerCount> include{false, false, true, true, true, true, true, true, true};
  // The model's cells: every cell's edges lie half a cell from its centre.
  CellGrid cells;
};

struct RunTotals {
  double totalVolume = 0.0;
  double weightedSum = 0.0;
  double densitySum = 0.0;
  double layerCount = 0.0;
};

struct CellResult {
  bool accepted = false;
  double volume = 0.0;
  double density = 0.0;
  // The cell's volume or density is not a finite number (a boundary or density beyond any
  // sensible range); it is not accepted, and the run counts it.
  bool notFinite = false;
};

}  // namespace crustdens
