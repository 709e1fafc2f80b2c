// The whole grid: node storage and the rows of a source placed in its columns.
#include "grid/model/GridImport.h"

#include <vector>

#include "base/Messages.h"
#include "grid/source/RowBlocks.h"

namespace crustdens {

GridImport::GridImport(MessageSink sink) : sink_(std::move(sink)) {}

void GridImport::ReleaseNodes() {
  nodes_.reset();
  data = {};
  inMemory = false;
}

bool GridImport::DeriveFromLimits() {
  GridHeader::DeriveFromLimits();
  return AllocateNodes();
}

bool GridImport::DeriveFromSpacing() {
  GridHeader::DeriveFromSpacing();
  return AllocateNodes();
}

bool GridImport::AllocateNodes() {
  ReleaseNodes();
  nodes_ = AllocateLargePageArray<float>(NodeCount());
  if (!nodes_) {
    Notify(messages::kGridTooBigForMemory);
    return false;
  }
  data = NodeColumns{nodes_.get(), ny, 0};
  inMemory = true;
  return true;
}

bool GridImport::LoadRows(GridRowSource& source) {
  static_cast<GridHeader&>(*this) = source.Header();
  const bool down = source.NorthFirst();
  if (source.HoldsEveryNode()) {
    // The file holds every node its header claims: the columns are sized by it, and each block goes
    // straight into them.
    if (!AllocateNodes()) return false;
    while (const RowBlock block = source.NextRows()) {
      StoreRowsInColumns(
          data, block.nodes, nx, source.GridRow(block.firstRow), block.rows, [](float v) { return v; }, down);
    }
    if (!source.Done() || source.Failed()) return false;
    static_cast<GridHeader&>(*this) = source.Header();
    return true;
  }
  // Otherwise the rows are gathered as the file delivers them and the columns allocated only once every row
  // is in: a text header may claim far more nodes than its file holds, and nothing is sized by
  // that claim before the nodes are there.
  struct Span {
    std::uint32_t firstRow;
    std::uint32_t rows;
    std::size_t offset;
  };
  std::vector<float> rowNodes;
  std::vector<Span> spans;
  while (const RowBlock block = source.NextRows()) {
    const std::size_t count = static_cast<std::size_t>(block.rows) * nx;
    spans.push_back(Span{block.firstRow, block.rows, rowNodes.size()});
    rowNodes.insert(rowNodes.end(), block.nodes, block.nodes + count);
  }
  if (!source.Done() || source.Failed()) return false;
  if (!AllocateNodes()) return false;
  for (const Span& span : spans) {
    StoreRowsInColumns(
        data, rowNodes.data() + span.offset, nx, source.GridRow(span.firstRow), span.rows,
        [](float v) { return v; }, down);
  }
  static_cast<GridHeader&>(*this) = source.Header();
  return true;
}

int GridImport::Load(const std::string& path, const OpenGridOptions& options) {
  ReleaseNodes();
  static_cast<GridHeader&>(*this) = GridHeader{};
  bool told = false;
  const std::unique_ptr<GridRowSource> source = OpenGridRows(path, sink_, options, told);
  if (source && LoadRows(*source)) return kReaderTook;
  ReleaseNodes();
  formatCode = kFormatNone;
  return source || told ? kReaderFailed : kReaderDeclined;
}

bool GridImport::LoadGrid(const std::string& path) {
  return Load(path, OpenGridOptions{tryGdal, kFormatNone}) == kReaderTook;
}

int GridImport::ReadWith(std::int32_t format, const std::string& path) {
  return Load(path, OpenGridOptions{false, format});
}

}  // namespace crustdens
