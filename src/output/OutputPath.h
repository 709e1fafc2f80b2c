// The output path that follows the boundaries path and the density type.
#pragma once

#include <string>
#include <string_view>

#include "density/RunTypes.h"

namespace crustdens {

// "_topo_out.dat" or "_crust_out.dat".
std::string_view OutputSuffix(DensityType type);

// Replaces the extension of path (from its last "." when that stands after the last "\", "/"
// and drive colon) by suffix, or appends suffix when there is none.
std::string ChangeFileExt(std::string_view path, std::string_view suffix);

// The extension of path (after its last "." when that stands after the last "\", "/" and drive
// colon), in lower case; empty when there is none. The one reading of a name's format, for result
// grids and maps alike.
std::string LowercaseExtension(std::string_view path);

// The output path the window and the command line derive from the boundaries path.
std::string DeriveOutputPath(std::string_view boundariesPath, DensityType type);

}  // namespace crustdens
