// The fixed texts the grid import shows to the user.
#pragma once

namespace crustdens::messages {

inline constexpr const char* kErrorOpeningFile = "Error by opening file ";
inline constexpr const char* kErrorReadingGrid = "Error by reading grid";
inline constexpr const char* kAsciiGridTooBig =
    "ASCII Grid is too big to fit in memory - program will be terminated";
inline constexpr const char* kGridTooBig = "Grid is too big to fit in memory - data will be read from HDD";
// Grids read through GDAL have no form that stays on disk.
inline constexpr const char* kGdalGridTooBig = "Grid is too big to fit in memory";

}  // namespace crustdens::messages
