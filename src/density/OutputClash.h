// Which of a run's own files an extra output (a result grid, a map) would replace. The window
// and the command line ask the same question here, so that both refuse the same paths.
#pragma once

#include <optional>
#include <string>

#include "density/RunEngine.h"

namespace crustdens {

// The file of the request that a file written at path would replace, as the request spells it:
// the boundaries, the densities, the elevation grid or the text output, in any spelling (links,
// "." and "..", a file not created yet). A named elevation grid counts even when the bottom of
// the water is the upper boundary: the run does not read it then, but it is the user's grid all
// the same, and an extra output must never replace it.
std::optional<std::string> RunFileAt(const std::string& path, const RunRequest& request);

}  // namespace crustdens
