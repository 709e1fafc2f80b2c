// The layers a run counts and the switches without effect (see CountedLayers.h).
#include "density/CountedLayers.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "density/LayerNames.h"

namespace crustdens {

namespace {

bool UsesGrid(const RunOptions& options) { return options.upperBoundary == UpperBoundary::ElevationGrid; }

}  // namespace

LayerFlags SwitchesLookedAt(const RunOptions& options) {
  LayerFlags used{};
  // Ice keeps its own layer unless the model column meets the grid, where the relief takes its
  // place. CountedLayers repeats this condition for topo runs, so the two must change together.
  const bool iceAsIce = !UsesGrid(options) || SurfaceColumn(options);
  if (options.densityType == DensityType::Topo) {
    // The other flags stay false from the initialisation: a topo run ignores those switches,
    // though it still counts the sediments and the upper crust.
    used[kIce] = iceAsIce;
  } else {
    used.fill(true);
    used[kWater] = !UsesGrid(options);
    used[kIce] = iceAsIce;
  }
  return used;
}

IdleSwitchesReason WhySwitchesIdle(const RunOptions& options) {
  if (options.densityType == DensityType::Topo) {
    // The same test as for the ice switch in SwitchesLookedAt, so the reason given matches the
    // switches that are really ignored.
    return UsesGrid(options) && !SurfaceColumn(options) ? IdleSwitchesReason::TopoTakesRelief
                                                        : IdleSwitchesReason::TopoCountsOnlyIce;
  }
  if (!UsesGrid(options)) return IdleSwitchesReason::None;
  return SurfaceColumn(options) ? IdleSwitchesReason::GridReplacesWater
                                : IdleSwitchesReason::GridReplacesWaterAndIce;
}

LayerFlags CountedLayers(const RunOptions& options) {
  LayerFlags counted{};
  if (options.densityType == DensityType::Topo) {
    // Set without asking options.include: switching the lower sediments off leaves them counted in
    // a topo run.
    for (int k = kUpperSediments; k <= kUpperCrust; ++k) counted[k] = true;
    counted[kIce] = (!UsesGrid(options) || SurfaceColumn(options)) && options.include[kIce];
    return counted;
  }
  const LayerFlags used = SwitchesLookedAt(options);
  // A layer needs both a switch the run looks at and that switch on. With the grid, the model
  // column and all nine switched on, water and ice drop out and seven remain.
  for (int k = 0; k < kLayerCount; ++k) counted[k] = used[k] && options.include[k];
  return counted;
}

bool SurfaceColumn(const RunOptions& options) {
  // Asking for the surface column is not enough: without the grid this is false and the rules of
  // the model column apply.
  return UsesGrid(options) && options.column == ColumnTop::Surface;
}

std::string ColumnChoiceWithoutEffect(const RunOptions& options) {
  if (options.column != ColumnTop::Surface || UsesGrid(options)) return {};
  return "without the grid as upper boundary the column is the model's";
}

bool CountedVolumeDependsOnDensities(const RunOptions& options) {
  return options.densityType == DensityType::Topo;
}

std::vector<std::string> LayerNameList(const LayerFlags& layers) {
  std::vector<std::string> names;
  for (int k = 0; k < kLayerCount; ++k) {
    if (layers[k]) names.emplace_back(kLayerNames[static_cast<std::size_t>(k)]);
  }
  return names;
}

std::string EmptyLayerListReason(std::string_view example, std::string_view separator) {
  return fmt::format("is empty: name the layers to include, for instance {} (known: {})", example,
                     fmt::join(kLayerNames, separator));
}

LayersWithoutEffect SwitchesWithoutEffect(const LayerFlags& switched, const RunOptions& options) {
  const LayerFlags used = SwitchesLookedAt(options);
  LayerFlags idle{};
  // Limited to the layers passed in switched, so an ignored switch that the user never touched is
  // not reported.
  for (int k = 0; k < kLayerCount; ++k) idle[k] = switched[k] && !used[k];
  std::string why;
  switch (WhySwitchesIdle(options)) {
    case IdleSwitchesReason::TopoTakesRelief:
      why = "a topo run takes every layer above sea level whatever --layers says";
      break;
    case IdleSwitchesReason::TopoCountsOnlyIce:
      why = "a topo run takes every layer above sea level; of the switches only ice counts";
      break;
    case IdleSwitchesReason::GridReplacesWater:
      why = "the grid surface replaces the water";
      break;
    case IdleSwitchesReason::GridReplacesWaterAndIce:
    case IdleSwitchesReason::None:  // nothing is idle
      why = "the grid surface replaces water and ice";
      break;
  }
  // The model column weighs the relief over ice as rock: the surface column weighs it as ice.
  if (idle[kIce] && UsesGrid(options) && !SurfaceColumn(options))
    why += "; --column surface weighs the ice as ice";
  // The reason is filled in even when no switch is idle, so an empty list of names, not an empty
  // text, tells the caller there is nothing to report.
  return {LayerNameList(idle), why};
}

}  // namespace crustdens
