// The fixed texts the grid import shows to the user.
#pragma once

namespace crustdens::messages {

inline constexpr const char* kErrorOpeningFile = "Error by opening file ";
// Followed by the grid's path and where its nodes ended.
inline constexpr const char* kErrorReadingGrid = "Error by reading grid";
// A whole grid asked for in memory (tools and tests; runs stream their grids).
inline constexpr const char* kGridTooBigForMemory = "Grid is too big to fit in memory";

// A text grid whose node text is cut short or damaged; the grid is not loaded. Arguments: the
// path, the 1-based node row in file order, the number of rows (ends early) or the line and the
// offending text (not a number).
inline constexpr const char* kTextGridEndsEarly = "Grid file {} ends early: node row {} of {} is incomplete";
inline constexpr const char* kTextGridNotANumber =
    "Grid file {} holds a value that is not a usable number in node row {} (line {}): \"{}\"";

// "<kGridNotRecognised> <path>", then the formats read and how to convert (UnknownGridFormat), when
// no reader took the grid and none said why.
inline constexpr const char* kGridNotRecognised = "Grid file is in none of the known grid formats:";

// Why a grid given with the model's bottom of the water as upper boundary is not read, after
// the words that name the grid and the choice in each front end's own terms.
inline constexpr const char* kGridUnusedWithWater = "the model's bottom of the water is the upper boundary";

}  // namespace crustdens::messages
