// The options a run is started with, its running totals and the outcome of one cell.
#pragma once

#include <array>
#include <cstdint>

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

using LayerFlags = std::array<bool, kLayerCount>;
using LayerVolumes = std::array<double, kLayerCount>;

// What a cell's geometry gives its density, whatever the densities are: the cell's volumes are
// computed once, and any densities can then be weighed over them (WeighCell).
struct CellShape {
  // A topo cell without land gets no density; a crust cell always has this set.
  bool land = true;
  // The nine layer volumes in m3, as the density uses them; 0 for a layer not computed.
  LayerVolumes volume{};
  // Topo: the layers that lie above sea level and so enter the plain average of the densities.
  LayerFlags averaged{};
};

struct CellResult {
  bool accepted = false;
  double volume = 0.0;
  double density = 0.0;
  // The cell's volume or density is not a finite number (a boundary or density beyond any
  // sensible range); it is not accepted, and the run counts it.
  bool notFinite = false;
  // The volumes the density was weighed over (all zero for a cell it never reached).
  CellShape shape{};
  // The cell's row in the model, from 0: of the arrays given, or among the line pairs read as cells
  // (set by the run for the cells it hands on).
  std::uint64_t row = 0;
};

}  // namespace crustdens
