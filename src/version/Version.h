// The version that every program prints for --version.
#pragma once

#include <string>
#include <string_view>

namespace crustdens {

// The project's version, "MAJOR.MINOR.PATCH".
std::string_view ProjectVersion();

// The commit the program was built from ("1a2b3c4d5e", with "-dirty" when the checkout had
// changes), or empty when it was not built from a git checkout.
std::string_view GitRevision();

// "VERSION", or from a checkout "VERSION (git REVISION)".
std::string VersionText();

// "PROGRAM " and the version text: the first line of --version.
std::string VersionLine(std::string_view program);

}  // namespace crustdens
