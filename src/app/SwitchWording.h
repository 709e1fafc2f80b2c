// The window's words for the layer switches: the layers as its switches name them, and why a
// switch changes nothing in a run (the core decides which switches and gives the reason; the
// window only words it, for the greyed switch's tooltip and for the warning after a run).
#pragma once

#include <QString>
#include <QStringList>

#include "density/CountedLayers.h"

namespace crustdens::app {

// "UP_SED", "LOW_CRUST", ...: the words of the switches' captions, in layer order.
QString LayerCaption(int layer);

// The flagged layers in layer order, as the switches name them.
QStringList LayerCaptions(const LayerFlags& layers);

// Why switches change nothing, as a clause that follows "changes nothing: "; empty for None.
QString IdleSwitchesText(IdleSwitchesReason reason);

// The tooltip of a greyed switch.
QString IdleSwitchToolTip(IdleSwitchesReason reason);

}  // namespace crustdens::app
