// The short names of the model's layers, in layer order: the words of `crustdens run --layers`
// and of the layer list a result grid's history records.
#pragma once

#include <array>
#include <string_view>

#include "density/Records.h"

namespace crustdens {

inline constexpr std::array<std::string_view, kLayerCount> kLayerNames = {
    "water", "ice", "upsed", "midsed", "lowsed", "upcrust", "midcrust", "lowcrust", "undermoho"};

}  // namespace crustdens
