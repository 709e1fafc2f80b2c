// File names in JSON output. A JSON string holds Unicode text, while a file name on Linux is any
// bytes: a name that is not valid UTF-8 is written with each byte that is not part of a valid
// UTF-8 sequence as the four characters \xNN (so "caf\xe9.dat" for a Latin-1 name).
#pragma once

#include <string>
#include <string_view>

namespace crustdens::cli {

std::string JsonPath(std::string_view path);

}  // namespace crustdens::cli
