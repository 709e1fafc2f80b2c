// The two options crustdens-gui answers itself, before a window system is needed: --help and
// --version (so that both work without a display, and the manual page can be made from them).
#pragma once

#include <cstdio>
#include <optional>

namespace crustdens::app {

// When argv asks for help or the version, prints it to out and returns the exit status;
// otherwise returns nothing and the arguments are left to Qt.
std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::FILE* out);

}  // namespace crustdens::app
