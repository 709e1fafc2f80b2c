// What a reader makes of an open file: the contract between the table of readers and each reader.
#pragma once

#include <memory>

#include "base/MessageSink.h"
#include "grid/source/GridFile.h"
#include "grid/source/GridRowSource.h"

namespace crustdens {

// How a reader met a file: took it (and gives its rows), declined it (not its format, no message),
// or failed (its format, but damaged or unsound; a message said why and no later reader is tried).
struct ReaderOutcome {
  enum class Kind { Took, Declined, Failed };
  Kind kind = Kind::Declined;
  std::unique_ptr<GridRowSource> source;

  static ReaderOutcome Declined() { return {}; }
  static ReaderOutcome Failed() { return {Kind::Failed, nullptr}; }
  static ReaderOutcome Took(std::unique_ptr<GridRowSource> source) { return {Kind::Took, std::move(source)}; }
};

// One reader: recognises its format from the open file's first bytes and reads its header.
// file is owned by the caller until the reader takes it.
using OpenReader = ReaderOutcome (*)(std::unique_ptr<GridFile>& file, const MessageSink& sink);

}  // namespace crustdens
