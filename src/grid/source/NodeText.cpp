// Node text reading, a batch of blocks at a time (NodeBlock.h converts one block). Each block keeps
// its own partial statistics, combined in block order, so a file gives the same figures whatever the
// number of threads.
#include "grid/source/NodeText.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "base/Messages.h"
#include "grid/source/NodeBlock.h"

namespace crustdens {

namespace {

using nodetext::Block;
using nodetext::ConvertBlock;
using nodetext::EsriJudge;
using nodetext::Merge;
using nodetext::QuotedToken;
using nodetext::SurferJudge;

// One converting thread per processor, at most eight: beyond that the memory, not the
// arithmetic, sets the pace, and every thread holds a block buffer.
unsigned DefaultThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// Blocks no larger than the rest of the file (and not below this): a small grid is then read as
// one small block, instead of taking a buffer of several MiB for each thread that never starts.
constexpr std::size_t kSmallestSizedBlock = std::size_t{4} << 10;

}  // namespace

// The batches of a stream: the blocks are cut from the text one after the other, each at the last
// separator within blockBytes (the rest carried to the next block), and their tokens counted, so
// that each block knows the index of its first node; then the batch's blocks are converted side by
// side, each into its own stretch of the batch's nodes.
class NodeTextStream::Batches {
 public:
  virtual ~Batches() = default;
  virtual std::span<const float> Next() = 0;
  std::uint64_t next = 0;
  NodeTextFault fault;
  NodeTally tally;
};

namespace {

template <class Judge>
class JudgedBatches final : public NodeTextStream::Batches {
 public:
  JudgedBatches(TextBlockReader& reader, std::uint64_t firstLine, std::uint64_t total, const Judge& judge,
                const NodeTextOptions& options)
      : reader_(reader),
        judge_(judge),
        total_(total),
        blockBytes_(SizedBlock(reader, std::max<std::size_t>(options.blockBytes, 16))),
        threads_(options.threads != 0 ? options.threads : DefaultThreads()),
        line_(firstLine) {}

  std::span<const float> Next() override {
    if (fault || next >= total_) return {};
    blocks_.clear();
    NodeTextFault ending = CutBatch();
    std::uint64_t count = 0;
    for (Block& block : blocks_) {
      block.outputOffset = count;
      if (block.firstNode < total_) count += std::min(block.tokens, total_ - block.firstNode);
    }
    nodes_.resize(count);
    const auto n = static_cast<std::int64_t>(blocks_.size());
    const int threads = static_cast<int>(std::min<std::int64_t>(threads_, n));
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (threads > 1)
    for (std::int64_t b = 0; b < n; ++b) {
      Block& block = blocks_[static_cast<std::size_t>(b)];
      const char* text = Buffer(block.buffer);
      ConvertBlock(text, text + block.bytes, total_, judge_, nodes_.data() + block.outputOffset, block);
    }
    for (const Block& block : blocks_) {
      nodetext::Merge(tally, block.tally);
      if (block.fault) {
        fault = block.fault;
        return {};
      }
    }
    if (ending) {
      fault = ending;
      return {};
    }
    return {nodes_.data(), nodes_.size()};
  }

 private:
  static std::size_t SizedBlock(TextBlockReader& reader, std::size_t blockBytes) {
    if (const std::optional<std::uint64_t> unread = reader.UnreadBytes()) {
      // One byte more than the text, so that its only block is also known to be the last.
      const std::uint64_t fits = std::max<std::uint64_t>(*unread + 1, kSmallestSizedBlock);
      if (fits < blockBytes) return static_cast<std::size_t>(fits);
    }
    return blockBytes;
  }

  // Each buffer holds a block and the separators that follow it.
  std::size_t BufferStride() const { return (blockBytes_ + kTokenPadding + 63) / 64 * 64; }
  char* Buffer(int index) { return buffers_.data() + static_cast<std::size_t>(index) * BufferStride(); }

  // Cuts up to one block per thread from the text; what ends the text early, if it does.
  NodeTextFault CutBatch() {
    for (unsigned b = 0; b < threads_ && next < total_; ++b) {
      if (buffers_.size() < BufferStride() * (b + 1)) buffers_.resize(BufferStride() * (b + 1));
      char* text = Buffer(static_cast<int>(b));
      std::size_t bytes = carry_.size();
      std::copy(carry_.begin(), carry_.end(), text);
      bytes += reader_.Read(text + bytes, blockBytes_ - bytes);
      const bool last = bytes < blockBytes_;
      std::size_t cut = bytes;
      if (!last) {
        while (cut > 0 && !IsNodeSeparator(text[cut - 1])) --cut;
      }
      if (bytes == 0 || cut == 0) {
        return bytes == 0 ? NodeTextFault{NodeTextFault::Kind::kEndsEarly, next, line_, {}}
                          : NodeTextFault{NodeTextFault::Kind::kNotANumber, next, line_,
                                          QuotedToken(text, text + bytes)};
      }
      carry_.assign(text + cut, text + bytes);
      std::fill_n(text + cut, kTokenPadding, ' ');
      const TextCounts counts = CountTokens({text, cut});
      Block& block = blocks_.emplace_back();
      block.buffer = static_cast<int>(b);
      block.bytes = cut;
      block.firstNode = next;
      block.firstLine = line_;
      block.tokens = counts.tokens;
      next += counts.tokens;
      line_ += counts.lineFeeds;
      if (last && next < total_) return {NodeTextFault::Kind::kEndsEarly, next, line_, {}};
    }
    return {};
  }

  TextBlockReader& reader_;
  const Judge judge_;
  const std::uint64_t total_;
  const std::size_t blockBytes_;
  const unsigned threads_;
  std::uint64_t line_;
  std::vector<char> buffers_;
  std::string carry_;  // the start of a token cut by the end of the previous block
  std::vector<Block> blocks_;
  std::vector<float> nodes_;
};

template <class Judge>
NodeTextFault ConvertOneBlock(std::string_view text, std::uint64_t firstNode, std::uint64_t firstLine,
                              const NodeLayout& layout, const Judge& judge, NodeTally& tally,
                              std::vector<float>& staged) {
  Block block;
  block.firstNode = firstNode;
  block.firstLine = firstLine;
  block.tokens = CountTokens(text).tokens;
  if (staged.size() < block.tokens) staged.resize(block.tokens);
  const std::uint64_t total = static_cast<std::uint64_t>(layout.nx) * layout.ny;
  ConvertBlock(text.data(), text.data() + text.size(), total, judge, staged.data(), block);
  Merge(tally, block.tally);
  if (!block.fault && firstNode < total) {
    ScatterRows(staged.data(), firstNode, std::min(block.tokens, total - firstNode), layout);
  }
  return block.fault;
}

EsriJudge MakeJudge(const EsriNodeRule& rule) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  return rule.hasNoData ? EsriJudge{rule.noData - 1e-6, rule.noData + 1e-6} : EsriJudge{none, none};
}
SurferJudge MakeJudge(const SurferNodeRule& rule) { return SurferJudge{rule.blankValue}; }

template <class Rule>
NodeTextFault ReadNodes(TextBlockReader& reader, std::uint64_t firstLine, const NodeLayout& layout,
                        const Rule& rule, NodeTally& tally, const NodeTextOptions& options) {
  NodeTextStream stream(reader, firstLine, static_cast<std::uint64_t>(layout.nx) * layout.ny, rule, options);
  for (std::uint64_t first = 0;;) {
    const std::span<const float> nodes = stream.Next();
    if (nodes.empty()) break;
    ScatterRows(nodes.data(), first, nodes.size(), layout);
    first += nodes.size();
  }
  tally = stream.Tally();
  return stream.Fault();
}

}  // namespace

NodeTextStream::NodeTextStream(TextBlockReader& reader, std::uint64_t firstLine, std::uint64_t nodes,
                               const SurferNodeRule& rule, const NodeTextOptions& options)
    : batches_(
          std::make_unique<JudgedBatches<SurferJudge>>(reader, firstLine, nodes, MakeJudge(rule), options)) {}

NodeTextStream::NodeTextStream(TextBlockReader& reader, std::uint64_t firstLine, std::uint64_t nodes,
                               const EsriNodeRule& rule, const NodeTextOptions& options)
    : batches_(
          std::make_unique<JudgedBatches<EsriJudge>>(reader, firstLine, nodes, MakeJudge(rule), options)) {}

NodeTextStream::~NodeTextStream() = default;

std::span<const float> NodeTextStream::Next() { return batches_->Next(); }

std::uint64_t NodeTextStream::NodesRead() const { return batches_->next; }
const NodeTextFault& NodeTextStream::Fault() const { return batches_->fault; }
const NodeTally& NodeTextStream::Tally() const { return batches_->tally; }

NodeTextFault ReadNodeText(TextBlockReader& reader, std::uint64_t firstLine, const NodeLayout& layout,
                           const SurferNodeRule& rule, NodeTally& tally, const NodeTextOptions& options) {
  return ReadNodes(reader, firstLine, layout, rule, tally, options);
}

NodeTextFault ReadNodeText(TextBlockReader& reader, std::uint64_t firstLine, const NodeLayout& layout,
                           const EsriNodeRule& rule, NodeTally& tally, const NodeTextOptions& options) {
  return ReadNodes(reader, firstLine, layout, rule, tally, options);
}

NodeTextFault ConvertNodeBlock(std::string_view text, std::uint64_t firstNode, std::uint64_t firstLine,
                               const NodeLayout& layout, const SurferNodeRule& rule, NodeTally& tally,
                               std::vector<float>& staged) {
  return ConvertOneBlock(text, firstNode, firstLine, layout, MakeJudge(rule), tally, staged);
}

NodeTextFault ConvertNodeBlock(std::string_view text, std::uint64_t firstNode, std::uint64_t firstLine,
                               const NodeLayout& layout, const EsriNodeRule& rule, NodeTally& tally,
                               std::vector<float>& staged) {
  return ConvertOneBlock(text, firstNode, firstLine, layout, MakeJudge(rule), tally, staged);
}

std::string NodeTextFaultMessage(std::string_view path, const NodeTextFault& fault, std::uint32_t nx,
                                 std::uint32_t ny) {
  const std::uint64_t row = fault.node / nx + 1;
  if (fault.kind == NodeTextFault::Kind::kEndsEarly) {
    return fmt::format(fmt::runtime(messages::kTextGridEndsEarly), path, row, ny);
  }
  return fmt::format(fmt::runtime(messages::kTextGridNotANumber), path, row, fault.line, fault.token);
}

}  // namespace crustdens
