// The blank node: what every reader stores where a grid holds no elevation, and the values
// around it that every reader and kernel tests against.
#pragma once

#include <cfloat>

namespace crustdens {

// The float nearest to 1.70141e38: what every reader stores for a blank node.
inline constexpr float kBlankNode = 1.70141e38f;
// The blank value of the Surfer formats as a double; a Surfer node at or above it is blank.
inline constexpr double kSurferBlank = 1.70141e38;

// Doubles from here on round to infinity as floats.
inline constexpr double kFloatOverflow = static_cast<double>(FLT_MAX) + 0x1p103;

// A node that holds no elevation: the blank marker of any format, or not a number at all.
inline bool IsBlankNode(float v) { return !(static_cast<double>(v) < kSurferBlank); }

}  // namespace crustdens
