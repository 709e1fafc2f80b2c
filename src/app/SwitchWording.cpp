// The window's wording of the layer switches (see SwitchWording.h).
#include "app/SwitchWording.h"

#include <array>

namespace crustdens::app {

namespace {

// Indexed by layer number, 0 for WATER to 8 for UNDER_MOHO. The order must match LayerFlags; too
// few captions would still compile and leave null pointers at the end.
constexpr std::array<const char*, kLayerCount> kCaptions = {
    "WATER", "ICE", "UP_SED", "MID_SED", "LOW_SED", "UP_CRUST", "MID_CRUST", "LOW_CRUST", "UNDER_MOHO"};

}  // namespace

// A negative layer turns into a huge index, so at() throws std::out_of_range for it as for one
// past the end.
QString LayerCaption(int layer) { return QString::fromLatin1(kCaptions.at(static_cast<std::size_t>(layer))); }

// With only flags 1 and 5 set, the result is ICE, UP_CRUST; with none set it is empty.
QStringList LayerCaptions(const LayerFlags& layers) {
  QStringList captions;
  for (int k = 0; k < kLayerCount; ++k) {
    if (layers[k]) captions << LayerCaption(k);
  }
  return captions;
}

QString IdleSwitchesText(IdleSwitchesReason reason) {
  switch (reason) {
    case IdleSwitchesReason::TopoTakesRelief:
      return QStringLiteral(
          "a topo density run on the Etopo1 grid counts all of the relief above sea level, whatever the "
          "layer switches say");
    case IdleSwitchesReason::TopoCountsOnlyIce:
      return QStringLiteral(
          "a topo density run counts UP_SED to UP_CRUST wherever they lie above sea level; of the layer "
          "switches only ICE counts");
    case IdleSwitchesReason::GridReplacesWater:
      return QStringLiteral("with the grid surface on every layer the water never counts");
    case IdleSwitchesReason::GridReplacesWaterAndIce:
      return QStringLiteral("the Etopo1 grid's surface replaces the water and the ice");
    case IdleSwitchesReason::None:
      break;
  }
  return {};
}

// Needs a reason other than None, whose empty clause would leave "Changes nothing here: ." as the
// text.
QString IdleSwitchToolTip(IdleSwitchesReason reason) {
  return QStringLiteral("Changes nothing here: %1.").arg(IdleSwitchesText(reason));
}

}  // namespace crustdens::app
