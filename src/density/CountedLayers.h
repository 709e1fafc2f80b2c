// Which layers of the model a run counts, and which layer switches change nothing in it: the one
// statement of these rules that every front end says (summaries, warnings), kept beside the cell
// density that applies them (the tests hold the two against each other).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "density/RunTypes.h"

namespace crustdens {

// The layers whose volume may enter a cell's density in a run with these options. A crust run
// counts the switched-on layers; with the grid as upper boundary the grid's surface replaces the
// water and the ice, and the upper sediments reach up to it. A topo run counts the layers from
// the upper sediments to the upper crust (the ice too, when switched on and without the grid),
// each where it lies above sea level and its density is positive; with the grid, the upper
// sediments stand for all of the relief above the top of the middle sediments.
//
// With the grid's surface as the top of the column (ColumnTop::Surface, with the grid as upper
// boundary), the water never counts and the ice counts as ice when switched on: each counted layer
// keeps its part below the surface, the uppermost present one the relief above it too.
LayerFlags CountedLayers(const RunOptions& options);

// True when the grid's surface is the top of every layer: the column choice with the grid as
// upper boundary.
bool SurfaceColumn(const RunOptions& options);
// Why the column choice changes nothing in a run of these options (the surface column without
// the grid as upper boundary); empty when it does change something or is the model's column.
std::string ColumnChoiceWithoutEffect(const RunOptions& options);
// Whether the volume a cell counts can change with its densities: in a topo run a layer counts only
// where its density is positive; a crust run counts its layers whatever their densities.
bool CountedVolumeDependsOnDensities(const RunOptions& options);

// The names of the flagged layers in layer order.
std::vector<std::string> LayerNameList(const LayerFlags& layers);

// Why an empty list of layers is refused, with an example list as the caller's front end writes
// one (`--layers upsed,midsed,lowsed`) and the known names joined by separator.
std::string EmptyLayerListReason(std::string_view example, std::string_view separator);

// Of the layers `switched` (those a user named or changed), the ones whose switch changes
// nothing in a run with these options, and why.
struct LayersWithoutEffect {
  std::vector<std::string> names;
  std::string why;
};
LayersWithoutEffect SwitchesWithoutEffect(const LayerFlags& switched, const RunOptions& options);

// The layer switches a run of these options looks at; the others change nothing in it.
LayerFlags SwitchesLookedAt(const RunOptions& options);
// Why the switches a run of these options does not look at change nothing, for each front end to
// say in its own words (SwitchesWithoutEffect's `why` holds the command line's).
enum class IdleSwitchesReason {
  None,                     // the run looks at every switch
  TopoTakesRelief,          // a topo run over the grid's relief: no switch counts
  TopoCountsOnlyIce,        // a topo run counts its layers above sea level; of the switches only ice
  GridReplacesWater,        // the grid's surface tops every layer: the water never counts
  GridReplacesWaterAndIce,  // the grid's surface replaces the water and the ice
};
IdleSwitchesReason WhySwitchesIdle(const RunOptions& options);

}  // namespace crustdens
