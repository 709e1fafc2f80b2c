// Limits and checks shared by the text grid readers' header handling.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/MessageSink.h"
#include "grid/GridHeader.h"
#include "grid/HeaderChecks.h"
#include "grid/source/HeaderLines.h"

namespace crustdens {

// No header line of a text grid comes near this; a longer "line" is binary data or another
// kind of file, and the reader declines it.
inline constexpr std::size_t kMaxHeaderLineBytes = 4096;

// Sets the header's node counts from the numbers a text header gives them. Counts that are not
// whole numbers are refused with a message naming the file: the file is one of ours, but its rows
// cannot be told apart.
inline bool TakeNodeCounts(double columns, double rows, GridHeader& header, std::string_view path,
                           const MessageSink& sink) {
  const auto nx = WholeCount(columns);
  const auto ny = WholeCount(rows);
  if (!nx || !ny) {
    Notify(sink, HeaderRejection(path, "node counts are not whole numbers"));
    return false;
  }
  header.nx = *nx;
  header.ny = *ny;
  return true;
}

}  // namespace crustdens
