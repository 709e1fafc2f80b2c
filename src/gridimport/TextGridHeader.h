// Limits shared by the text grid readers' header handling.
#pragma once

#include <cstddef>

namespace crustdens {

// No header line of a text grid comes near this; a longer "line" is binary data or another
// kind of file, and the reader declines it.
inline constexpr std::size_t kMaxHeaderLineBytes = 4096;

}  // namespace crustdens
