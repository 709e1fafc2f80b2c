// What a run says of the model itself: inverted layers it took as empty, ice it weighed as rock,
// a cell size the centres do not fit. Said through the run's
// message sink, so that every front end shows them.
#pragma once

namespace crustdens::messages {

// "<kLayerInverted> <lon> <lat>: <kLayerInvertedHow>", once, with the first such cell.
inline constexpr const char* kLayerInverted = "A layer's bottom lies above its top in the cell at";
inline constexpr const char* kLayerInvertedHow =
    "such a layer is taken as empty and the layer below starts where the one above ended (the run counts "
    "them: layers_inverted)";
// "<n> <kIceAsRock> <switches>".
inline constexpr const char* kIceAsRock =
    "cells hold ice in the model that the model column weighs as rock (the relief over them takes the "
    "upper sediments' density); to weigh the ice as ice:";
// The end of the refusal of a cell size the centres do not fit, before anything is written.
inline constexpr const char* kCentresRefused =
    "no result grid or map is made of cells that do not fit it; give the model's cell size";

}  // namespace crustdens::messages
