// Node text reading. One thread reads the file in blocks cut at separators and counts the
// tokens of each block, so that every block knows the index of its first node; converting
// threads take whole blocks (NodeBlock.h). Each block keeps its own partial statistics, combined
// in block order at the end, so a file gives the same figures whatever the number of threads.
#include "gridimport/NodeText.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "gridimport/LargePages.h"
#include "gridimport/Messages.h"
#include "gridimport/NodeBlock.h"

namespace crustdens {

namespace {

using nodetext::Block;
using nodetext::ConvertBlock;
using nodetext::EsriJudge;
using nodetext::Merge;
using nodetext::QuotedToken;
using nodetext::SurferJudge;

// The reading thread hands blocks to the converting threads through this queue; buffers go round
// between the two sides.
class BlockQueue {
 public:
  explicit BlockQueue(int buffers) {
    for (int i = 0; i < buffers; ++i) free_.push_back(i);
  }
  int TakeFreeBuffer() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !free_.empty(); });
    const int buffer = free_.front();
    free_.pop_front();
    return buffer;
  }
  void ReturnBuffer(int buffer) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(buffer);
    }
    changed_.notify_all();
  }
  void Push(Block* block) {
    {
      std::lock_guard lock(mutex_);
      work_.push_back(block);
    }
    changed_.notify_all();
  }
  // Nothing once Close was called and all work was taken.
  Block* Pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !work_.empty() || closed_; });
    if (work_.empty()) return nullptr;
    Block* block = work_.front();
    work_.pop_front();
    return block;
  }
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<int> free_;
  std::deque<Block*> work_;
  bool closed_ = false;
};

// One converting thread per processor, at most eight: beyond that the memory, not the
// arithmetic, sets the pace, and every thread holds a block buffer and staging space.
unsigned DefaultThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

template <class Judge>
class NodeTextPipeline {
 public:
  NodeTextPipeline(TextBlockReader& reader, const NodeLayout& layout, const Judge& judge,
                   const NodeTextOptions& options)
      : reader_(reader),
        layout_(layout),
        judge_(judge),
        total_(static_cast<std::uint64_t>(layout.nx) * layout.ny),
        blockBytes_(std::max<std::size_t>(options.blockBytes, 16)),
        threads_(options.threads != 0 ? options.threads : DefaultThreads()) {}

  NodeTextFault Run(std::uint64_t firstLine, NodeTally& tally) {
    // A buffer for each converting thread, one being read into, one spare.
    const int bufferCount = static_cast<int>(threads_ + 2);
    buffers_ = AllocateLargePageArray<char>(BufferStride() * static_cast<std::size_t>(bufferCount));
    if (!buffers_) return {NodeTextFault::Kind::kNoMemory, 0, firstLine, {}};
    // Staging space for each converting thread and the reading thread; only what a block needs
    // is ever touched.
    for (unsigned i = 0; i <= threads_; ++i) {
      staging_.push_back(AllocateLargePageArray<float>(blockBytes_ / 2 + 1));
      if (!staging_.back()) return {NodeTextFault::Kind::kNoMemory, 0, firstLine, {}};
    }
    BlockQueue queue(bufferCount);
    ReadBlocks(queue, firstLine);
    queue.Close();
    for (std::thread& worker : workers_) worker.join();
    for (const Block& block : blocks_) {
      Merge(tally, block.tally);
      if (block.fault) return block.fault;
    }
    return ending_;
  }

 private:
  // Each buffer holds a block and the separators that follow it.
  std::size_t BufferStride() const { return (blockBytes_ + kTokenPadding + 63) / 64 * 64; }
  char* Buffer(int index) { return buffers_.get() + static_cast<std::size_t>(index) * BufferStride(); }

  void ConvertOne(Block& block, float* staged) {
    if (block.firstNode > stopAfter_.load(std::memory_order_relaxed)) return;
    const char* text = Buffer(block.buffer);
    ConvertBlock(text, text + block.bytes, total_, layout_, judge_, staged, block);
    if (block.fault) {
      // Blocks after this one need no work; those before it still run, so that the first fault
      // of the file is the one reported.
      std::uint64_t stop = stopAfter_.load();
      while (block.firstNode < stop && !stopAfter_.compare_exchange_weak(stop, block.firstNode)) {
      }
    }
  }

  void Convert(BlockQueue& queue, float* staged) {
    while (Block* block = queue.Pop()) {
      ConvertOne(*block, staged);
      queue.ReturnBuffer(block->buffer);
    }
  }

  // Workers start with the first block that is not also the last, so that a small file is
  // converted by the reading thread alone.
  void StartWorkers(BlockQueue& queue) {
    try {
      for (unsigned i = 0; i < threads_; ++i) {
        float* staged = staging_[i].get();
        workers_.emplace_back([this, &queue, staged] { Convert(queue, staged); });
      }
    } catch (const std::system_error&) {
      // With fewer threads (or none) the reading thread converts what is left itself.
    }
    started_ = true;
  }

  void ReadBlocks(BlockQueue& queue, std::uint64_t line) {
    std::string carry;  // the start of a token cut by the end of the previous block
    std::uint64_t next = 0;
    while (next < total_ && next <= stopAfter_.load()) {
      const int buffer = queue.TakeFreeBuffer();
      char* text = Buffer(buffer);
      std::size_t bytes = carry.size();
      std::copy(carry.begin(), carry.end(), text);
      bytes += reader_.Read(text + bytes, blockBytes_ - bytes);
      const bool last = bytes < blockBytes_;
      std::size_t cut = bytes;
      if (!last) {
        while (cut > 0 && !IsNodeSeparator(text[cut - 1])) --cut;
      }
      if (bytes == 0 || cut == 0) {
        ending_ = bytes == 0 ? NodeTextFault{NodeTextFault::Kind::kEndsEarly, next, line, {}}
                             : NodeTextFault{NodeTextFault::Kind::kNotANumber, next, line,
                                             QuotedToken(text, text + bytes)};
        queue.ReturnBuffer(buffer);
        return;
      }
      carry.assign(text + cut, text + bytes);
      std::fill_n(text + cut, kTokenPadding, ' ');
      const TextCounts counts = CountTokens({text, cut});
      Block& block = blocks_.emplace_back();
      block.buffer = buffer;
      block.bytes = cut;
      block.firstNode = next;
      block.firstLine = line;
      block.tokens = counts.tokens;
      next += counts.tokens;
      line += counts.lineFeeds;
      if (!started_ && !last) StartWorkers(queue);
      if (workers_.empty()) {
        ConvertOne(block, staging_[threads_].get());
        queue.ReturnBuffer(buffer);
      } else {
        queue.Push(&block);
      }
      if (last && next < total_) {
        ending_ = {NodeTextFault::Kind::kEndsEarly, next, line, {}};
        return;
      }
    }
  }

  TextBlockReader& reader_;
  const NodeLayout& layout_;
  const Judge& judge_;
  const std::uint64_t total_;
  const std::size_t blockBytes_;
  const unsigned threads_;
  LargePageArray<char> buffers_;
  std::vector<std::thread> workers_;
  std::vector<LargePageArray<float>> staging_;  // the last one for the reading thread
  bool started_ = false;
  std::deque<Block> blocks_;  // grows at the back only, so the workers' references stay valid
  std::atomic<std::uint64_t> stopAfter_{std::numeric_limits<std::uint64_t>::max()};
  NodeTextFault ending_;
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
  ConvertBlock(text.data(), text.data() + text.size(), static_cast<std::uint64_t>(layout.nx) * layout.ny,
               layout, judge, staged.data(), block);
  Merge(tally, block.tally);
  return block.fault;
}

EsriJudge MakeJudge(const EsriNodeRule& rule) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  return rule.hasNoData ? EsriJudge{rule.noData - 1e-6, rule.noData + 1e-6} : EsriJudge{none, none};
}
SurferJudge MakeJudge(const SurferNodeRule& rule) { return SurferJudge{rule.blankValue}; }

// Blocks no larger than the rest of the file (and not below this): a small grid is then read as
// one small block, instead of taking a buffer of several MiB for each thread that never starts.
constexpr std::size_t kSmallestSizedBlock = std::size_t{4} << 10;

template <class Judge>
NodeTextFault ReadNodes(TextBlockReader& reader, std::uint64_t firstLine, const NodeLayout& layout,
                        const Judge& judge, NodeTally& tally, const NodeTextOptions& options) {
  NodeTextOptions sized = options;
  if (const std::optional<std::uint64_t> unread = reader.UnreadBytes()) {
    // One byte more than the text, so that its only block is also known to be the last.
    const std::uint64_t fits = std::max<std::uint64_t>(*unread + 1, kSmallestSizedBlock);
    if (fits < sized.blockBytes) sized.blockBytes = static_cast<std::size_t>(fits);
  }
  NodeTextPipeline<Judge> pipeline(reader, layout, judge, sized);
  return pipeline.Run(firstLine, tally);
}

}  // namespace

NodeTextFault ReadNodeText(TextBlockReader& reader, std::uint64_t firstLine, const NodeLayout& layout,
                           const SurferNodeRule& rule, NodeTally& tally, const NodeTextOptions& options) {
  return ReadNodes(reader, firstLine, layout, MakeJudge(rule), tally, options);
}

NodeTextFault ReadNodeText(TextBlockReader& reader, std::uint64_t firstLine, const NodeLayout& layout,
                           const EsriNodeRule& rule, NodeTally& tally, const NodeTextOptions& options) {
  return ReadNodes(reader, firstLine, layout, MakeJudge(rule), tally, options);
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
  if (fault.kind == NodeTextFault::Kind::kNoMemory) return messages::kAsciiGridTooBig;
  return fmt::format(fmt::runtime(messages::kTextGridNotANumber), path, row, fault.line, fault.token);
}

std::uint32_t ClampedCount(std::uint64_t count) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace crustdens
