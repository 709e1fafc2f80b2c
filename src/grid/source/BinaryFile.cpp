// The size check of binary grids and the text for one that ends early.
#include "grid/source/BinaryFile.h"

#include <fmt/format.h>

#include "base/Messages.h"

namespace crustdens {

bool TakeNodeCounts(GridHeader& header, std::int64_t columns, std::int64_t rows, bool complete,
                    const char* cutShort, GeometryFrom source, const std::string& path,
                    const MessageSink& sink) {
  if (!complete || columns < 0 || rows < 0) {
    Notify(sink, HeaderRejection(path, complete ? "negative node count" : cutShort));
    return false;
  }
  header.nx = static_cast<std::uint32_t>(columns);
  header.ny = static_cast<std::uint32_t>(rows);
  return HeaderIsSound(header, path, source, sink);
}

bool NodesFitInFile(const GridFile& file, std::uint64_t dataOffset, std::uint32_t nx, std::uint32_t ny,
                    std::size_t elementBytes, const MessageSink& sink) {
  if (!file.Size()) return true;
  const std::uint64_t size = *file.Size();
  // At most 2^62 bytes of nodes (the counts are checked before), so the sum cannot wrap.
  const std::uint64_t end = dataOffset + static_cast<std::uint64_t>(nx) * ny * elementBytes;
  if (end <= size) return true;
  Notify(sink, fmt::format("{} {}: the file ends at byte {}, but its header places {} x {} nodes of {} bytes "
                           "up to byte {}",
                           messages::kErrorReadingGrid, file.Path(), size, nx, ny, elementBytes, end));
  return false;
}

std::string GridEndsInRow(std::string_view path, std::uint32_t row, std::uint32_t rows) {
  return fmt::format("{} {}: the file ends in node row {} of {}", messages::kErrorReadingGrid, path, row,
                     rows);
}

}  // namespace crustdens
