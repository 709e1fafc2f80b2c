// --help and --version of crustdens-gui.
#include "app/ProgramInfo.h"

#include <string_view>

#include "version/Version.h"

namespace crustdens::app {

namespace {

constexpr const char* kHelp =
    "crustdens-gui: the window of crustdens, volume-weighted crust and topography densities of the\n"
    "cells of a crustal model\n"
    "Usage: crustdens-gui [OPTIONS] [QT OPTIONS]\n"
    "\n"
    "Choose the boundaries and densities files (and the elevation grid) with the \"...\" buttons,\n"
    "pick the density type, the upper boundary and the layers, and press Calc. The output path\n"
    "follows the boundaries file and the density type. After a completed run the window shows the\n"
    "two densities and the density map of the written cells; a result grid is written when a path\n"
    "is given for it.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Print this help and exit\n"
    "  --version      Print the version and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME or -style NAME, are passed on to Qt.\n";

}  // namespace

// Arguments are compared whole and from left to right, and the first match decides: "--version
// --help" prints only the version. The status returned is 0, which differs from an empty result,
// so a caller must test whether there is a value, not whether it is nonzero.
std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::FILE* out) {
  // Starts past argv[0], the program's name; with no further arguments the loop is skipped and the
  // result is empty.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, out);
      return 0;
    }
    if (arg == "--version") {
      std::fprintf(out, "%s\n", VersionLine("crustdens-gui").c_str());
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace crustdens::app
