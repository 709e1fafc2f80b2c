// What must hold after a grid reader or LoadGrid has seen arbitrary bytes: a result the caller
// can trust, or a failure. Shared by the fuzz harnesses and by the damaged-file tests, so that a
// fuzz finding replays through exactly the same checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grid/model/GridImport.h"

namespace crustdens::fuzz {

// Node memory a grid read from inputSize bytes may hold: more than any complete grid of that size
// needs (at most 4 bytes of node per byte of file, 2 per node of text). A header that claims more
// nodes than its file can hold must be refused before anything is allocated for them, so a grid
// held beyond this is a fault.
double NodeMemoryCap(std::size_t inputSize);

// True when fresh heap blocks arrive filled with 0xFF bytes (AddressSanitizer with the options of
// SanitizerOptions.cpp). A node that still holds that pattern after a load was never written,
// unless the input itself holds four 0xFF bytes in a row (the only way a reader can produce it).
bool FreshNodesAreMarked();
// True in a build with AddressSanitizer, where FreshNodesAreMarked must hold.
bool BuiltWithAddressSanitizer();

// The messages a grid showed, kept for the checks.
struct MessageLog {
  std::vector<std::string> texts;
  MessageSink Sink() {
    return [this](std::string_view t) { texts.emplace_back(t); };
  }
};

// The checks return a description of what is wrong, or the empty text when all holds.

// After LoadGrid(path) returned `loaded` on a file holding `input`.
std::string CheckAfterLoad(const GridImport& grid, bool loaded, const MessageLog& messages,
                           std::span<const std::uint8_t> input, double memoryCap);

// After one reader alone returned `result`; expectedFormat is the reader's format code.
std::string CheckAfterRead(const GridImport& grid, int result, std::int32_t expectedFormat,
                           const MessageLog& messages, std::span<const std::uint8_t> input, double memoryCap);

// The lowest file descriptor number not in use: unchanged across a load unless a file leaked.
int LowestFreeDescriptor();

}  // namespace crustdens::fuzz
