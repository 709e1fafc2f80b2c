// The version texts, from the project version CMake passes in and the revision file written at
// build time.
#include "version/Version.h"

#include "GitRevision.h"

namespace crustdens {

std::string_view ProjectVersion() { return CRUSTDENS_VERSION; }

std::string_view GitRevision() { return CRUSTDENS_GIT_REVISION; }

std::string VersionText() {
  std::string text(ProjectVersion());
  if (!GitRevision().empty()) {
    text += " (git ";
    text += GitRevision();
    text += ')';
  }
  return text;
}

std::string VersionLine(std::string_view program) {
  std::string line(program);
  line += ' ';
  line += VersionText();
  return line;
}

}  // namespace crustdens
