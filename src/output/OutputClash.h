// Which of a run's own files an extra output (a result grid, a map) would replace, and whether an
// extra output can be written at a path at all. The window and the command line ask the same
// questions here, so that both refuse the same paths.
#pragma once

#include <optional>
#include <string>

#include "density/RunEngine.h"

namespace crustdens {

// The file of the request that a file written at path would replace, as the request spells it:
// the boundaries, the densities, the elevation grid or the text output, in any spelling (links,
// "." and "..", a file not created yet, a file read through a GDAL virtual path such as
// /vsigzip/FILE.gz or /vsizip/A.zip/member). A named elevation grid counts even when the bottom of
// the water is the upper boundary: the run does not read it then, but it is the user's grid all
// the same, and an extra output must never replace it.
std::optional<std::string> RunFileAt(const std::string& path, const RunRequest& request);

// Why an extra output cannot be written where it is asked for. Each front end words it itself.
struct ExtraOutputProblem {
  enum class Kind {
    RunFile,         // path names one of the run's files; detail is that file (see RunFileAt)
    OtherOutput,     // path names another extra output of the same run; detail is that path
    FormatUnnamed,   // the name ends in no extension of a format the output is written in
    NotReplaceable,  // path names something a whole new file cannot replace; detail says why
  };
  Kind kind;
  std::string detail;
};

// The extra output asked for at path, checked before the run opens anything, in this order:
// not one of the run's files, not otherOutput (the run's other extra output; empty when none),
// a name that says a format the output is written in (formatNamed), and a target that can be
// replaced whole (see OutputTargetProblem). An extra output is never written in place.
std::optional<ExtraOutputProblem> ExtraOutputTargetProblem(const std::string& path, bool formatNamed,
                                                           const RunRequest& request,
                                                           const std::string& otherOutput = {});

}  // namespace crustdens
