// Node text conversion. One thread reads the file in blocks cut at separators and counts the
// tokens of each block, so that every block knows the index of its first node; worker threads
// convert whole blocks, in file order into a staging array and from there column by column into
// the node columns (writing file rows straight into columns misses the cache on every node). Each block keeps
// its own partial statistics, combined in block order at the end, so a file gives the same figures whatever
// the number of threads.
#include "gridimport/NodeText.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "gridimport/LargePages.h"
#include "gridimport/Messages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace crustdens {

namespace {

// The longest token text a message quotes.
constexpr std::size_t kQuotedTokenBytes = 40;
// Doubles from here on round to infinity as floats.
constexpr double kFloatOverflow = static_cast<double>(FLT_MAX) + 0x1p103;

// What the converted nodes of one block add up to, in the form the loop keeps it.
struct Sums {
  double s = 0.0;
  double q = 0.0;
  double zmin = 1e38;
  double zmax = -1e38;
  std::uint64_t blanks = 0;
};

// Judges one value: true with the node to store, false when the value is no usable node.
// TakePlain is for plain decimal numbers of at most 15 digits, which are finite and fit a float.
struct SurferJudge {
  using Value = float;
  double blankValue;

  bool TakePlain(float v, float& node, Sums& sums) const {
    sums.s += v;
    sums.q += static_cast<double>(v) * v;
    node = v;
    return true;
  }
  bool Take(float v, float& node, Sums& sums) const {
    if (std::isnan(v)) {
      ++sums.blanks;
      node = kBlankNode;
      return true;
    }
    if (static_cast<double>(v) >= blankValue) {
      ++sums.blanks;
      node = std::isinf(v) ? kBlankNode : v;
      return true;
    }
    if (std::isinf(v)) return false;
    return TakePlain(v, node, sums);
  }
};

struct EsriJudge {
  using Value = double;
  // The blank interval around the no-data value; NaN bounds when there is none.
  double low;
  double high;

  bool TakePlain(double v, float& node, Sums& sums) const {
    if (low <= v && v <= high) {
      ++sums.blanks;
      node = kBlankNode;
      return true;
    }
    sums.zmin = v < sums.zmin ? v : sums.zmin;
    sums.zmax = v > sums.zmax ? v : sums.zmax;
    sums.s += v;
    sums.q += v * v;
    node = static_cast<float>(v);
    return true;
  }
  bool Take(double v, float& node, Sums& sums) const {
    if (std::isnan(v)) {
      ++sums.blanks;
      node = kBlankNode;
      return true;
    }
    if (!(std::fabs(v) < kFloatOverflow) && !(low <= v && v <= high)) return false;
    return TakePlain(v, node, sums);
  }
};

// The row index of file row r.
inline std::ptrdiff_t RowIndex(const NodeLayout& layout, std::uint64_t r) {
  const auto row = static_cast<std::ptrdiff_t>(r);
  return layout.northFirst ? static_cast<std::ptrdiff_t>(layout.ny) - 1 - row : row;
}

// Places the nodes [from, to) of the file one by one; staged holds node k at k - first.
void ScatterNodes(const float* staged, std::uint64_t first, std::uint64_t from, std::uint64_t to,
                  const NodeLayout& layout) {
  std::uint64_t row = from / layout.nx;
  std::uint64_t column = from % layout.nx;
  for (std::uint64_t k = from; k < to; ++k) {
    layout.data[column][RowIndex(layout, row)] = staged[k - first];
    if (++column == layout.nx) {
      column = 0;
      ++row;
    }
  }
}

// Places whole file rows [rowBegin, rowEnd), held one after the other in rows. Column by
// column, so that each column receives one run of adjacent nodes while the staged rows stay in
// cache; four rows and four columns at a time where SSE is there.
void ScatterFullRows(const float* rows, std::uint64_t rowBegin, std::uint64_t rowEnd,
                     const NodeLayout& layout) {
  const std::uint64_t nx = layout.nx;
  const std::uint64_t count = rowEnd - rowBegin;
  std::uint64_t c = 0;
#if defined(__SSE2__)
  const std::uint64_t quadRows = count / 4 * 4;
  for (; c + 4 <= nx; c += 4) {
    float* columns[4] = {layout.data[c], layout.data[c + 1], layout.data[c + 2], layout.data[c + 3]};
    for (std::uint64_t i = 0; i < quadRows; i += 4) {
      const float* source = rows + i * nx + c;
      __m128 a = _mm_loadu_ps(source);
      __m128 b = _mm_loadu_ps(source + nx);
      __m128 d = _mm_loadu_ps(source + 2 * nx);
      __m128 e = _mm_loadu_ps(source + 3 * nx);
      _MM_TRANSPOSE4_PS(a, b, d, e);  // now one column each, file rows i to i + 3
      const std::uint64_t r = rowBegin + i;
      if (layout.northFirst) {
        // The four rows go to falling row indexes: store them reversed from the lowest.
        const std::ptrdiff_t low = RowIndex(layout, r + 3);
        _mm_storeu_ps(columns[0] + low, _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)));
        _mm_storeu_ps(columns[1] + low, _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 1, 2, 3)));
        _mm_storeu_ps(columns[2] + low, _mm_shuffle_ps(d, d, _MM_SHUFFLE(0, 1, 2, 3)));
        _mm_storeu_ps(columns[3] + low, _mm_shuffle_ps(e, e, _MM_SHUFFLE(0, 1, 2, 3)));
      } else {
        const std::ptrdiff_t low = RowIndex(layout, r);
        _mm_storeu_ps(columns[0] + low, a);
        _mm_storeu_ps(columns[1] + low, b);
        _mm_storeu_ps(columns[2] + low, d);
        _mm_storeu_ps(columns[3] + low, e);
      }
    }
    for (std::uint64_t i = quadRows; i < count; ++i) {
      for (int j = 0; j < 4; ++j) columns[j][RowIndex(layout, rowBegin + i)] = rows[i * nx + c + j];
    }
  }
#endif
  for (; c < nx; ++c) {
    float* column = layout.data[c];
    for (std::uint64_t i = 0; i < count; ++i) column[RowIndex(layout, rowBegin + i)] = rows[i * nx + c];
  }
}

// Copies the nodes [first, first + count) of the file, held in file order in staged, into the
// columns: the whole rows among them block-wise, the cut rows at either end node by node.
void ScatterRows(const float* staged, std::uint64_t first, std::uint64_t count, const NodeLayout& layout) {
  const std::uint64_t nx = layout.nx;
  const std::uint64_t end = first + count;
  const std::uint64_t fullBegin = (first + nx - 1) / nx;
  const std::uint64_t fullEnd = end / nx;
  if (fullBegin >= fullEnd) {
    ScatterNodes(staged, first, first, end, layout);
    return;
  }
  ScatterNodes(staged, first, first, fullBegin * nx, layout);
  ScatterFullRows(staged + (fullBegin * nx - first), fullBegin, fullEnd, layout);
  ScatterNodes(staged, first, fullEnd * nx, end, layout);
}

std::string QuotedToken(const char* first, const char* last) {
  std::string text(first, std::min<std::size_t>(static_cast<std::size_t>(last - first), kQuotedTokenBytes));
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) c = '?';
  }
  return text;
}

// One block of node text and what came of it.
struct Block {
  int buffer = 0;
  std::size_t bytes = 0;
  std::uint64_t firstNode = 0;
  std::uint64_t firstLine = 0;
  std::uint64_t tokens = 0;
  NodeTally tally;
  NodeTextFault fault;
};

#if defined(__SSE2__)
// The separators among the 64 bytes at p, one bit each.
inline std::uint64_t SeparatorMask(const char* p) {
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i four = _mm_set1_epi8(4);
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    // Tab to carriage return are the bytes 9 to 13: after subtracting 9, those at most 4.
    const __m128i shifted = _mm_sub_epi8(bytes, tab);
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, four), shifted);
    const __m128i separator = _mm_or_si128(control, _mm_cmpeq_epi8(bytes, space));
    mask |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(separator))} << (16 * i);
  }
  return mask;
}
#endif

// Converts plain decimal tokens from s (a token start) on, 64 bytes of text at a time: the token
// starts of a window come from its separator mask, so that finding the next token does not
// wait on converting this one. Stops before the last 64 bytes of the text, when count nodes are
// taken, or at a token of another kind; s is then left where the conversion goes on (at that
// token, or past the last converted one).
template <class Judge>
inline void ConvertWholeWindows(const char*& s, const char* end, float* out, std::uint64_t& taken,
                                std::uint64_t count, const Judge& judge, Sums& sums) {
#if defined(__SSE2__)
  Sums local = sums;
  std::uint64_t i = taken;
  const char* window = s;
  const char* resume = s;
  std::uint64_t previousIsSeparator = 1;
  while (end - window >= 64) {
    const std::uint64_t separators = SeparatorMask(window);
    std::uint64_t starts = ~separators & ((separators << 1) | previousIsSeparator);
    previousIsSeparator = separators >> 63;
    for (; starts != 0; starts &= starts - 1) {
      const char* token = window + std::countr_zero(starts);
      typename Judge::Value value;
      const char* after = token;
      if (i == count || !ReadPaddedNumberToken(after, value)) {
        s = token;
        taken = i;
        sums = local;
        return;
      }
      judge.TakePlain(value, out[i], local);
      ++i;
      resume = after;
    }
    window += 64;
  }
  s = std::max(window, resume);
  taken = i;
  sums = local;
#else
  (void)s, (void)end, (void)out, (void)taken, (void)count, (void)judge, (void)sums;
#endif
}

// Converts plain decimal tokens (see ReadPaddedNumberToken) from s on, until count nodes are
// taken, the text ends or another kind of token comes; s is then left at that token. Kept free of calls so
// that the sums stay in registers: nearly all tokens of real grids take this path. The text is followed by
// kTokenPadding separators, and it holds at least count - taken more tokens, so the loops need
// no checks for its end.
template <class Judge>
inline void ConvertWholeRun(const char*& s, const char* end, float* out, std::uint64_t& taken,
                            std::uint64_t count, const Judge& judge, Sums& sums) {
  while (IsNodeSeparator(*s)) ++s;
  ConvertWholeWindows(s, end, out, taken, count, judge, sums);
  Sums local = sums;
  const char* p = s;
  std::uint64_t i = taken;
  while (i < count) {
    while (IsNodeSeparator(*p)) ++p;
    typename Judge::Value value;
    if (!ReadPaddedNumberToken(p, value)) break;
    judge.TakePlain(value, out[i], local);
    ++i;
  }
  s = p;
  taken = i;
  sums = local;
}

// Converts the block's text [s, end), which is followed by kTokenPadding separators.
template <class Judge>
void ConvertBlock(const char* s, const char* end, std::uint64_t lastNode, const NodeLayout& layout,
                  const Judge& judge, float* staged, Block& block) {
  const std::uint64_t firstNode = block.firstNode;
  if (firstNode >= lastNode) return;
  const std::uint64_t count = std::min(block.tokens, lastNode - firstNode);
  float* const out = staged;
  const char* const start = s;
  Sums sums;
  std::uint64_t taken = 0;
  while (taken < count) {
    ConvertWholeRun(s, end, out, taken, count, judge, sums);
    if (taken == count) break;
    const char* const token = s;
    typename Judge::Value value;
    const TokenKind kind = ReadToken(s, end, value);
    const bool usable = kind == TokenKind::kWhole    ? judge.TakePlain(value, out[taken], sums)
                        : kind == TokenKind::kNumber ? judge.Take(value, out[taken], sums)
                                                     : false;
    if (!usable) {
      const std::string_view before(start, static_cast<std::size_t>(token - start));
      block.fault = {NodeTextFault::Kind::kNotANumber, firstNode + taken,
                     block.firstLine + CountTokens(before).lineFeeds, QuotedToken(token, s)};
      break;
    }
    ++taken;
  }
  block.tally.stats.n = static_cast<double>(taken - sums.blanks);
  block.tally.stats.s = sums.s;
  block.tally.stats.q = sums.q;
  block.tally.blanks = sums.blanks;
  block.tally.zmin = sums.zmin;
  block.tally.zmax = sums.zmax;
  if (!block.fault) ScatterRows(out, firstNode, taken, layout);
}

void Merge(NodeTally& into, const NodeTally& part) {
  into.stats.n += part.stats.n;
  into.stats.s += part.stats.s;
  into.stats.q += part.stats.q;
  into.blanks += part.blanks;
  into.zmin = std::min(into.zmin, part.zmin);
  into.zmax = std::max(into.zmax, part.zmax);
}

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

template <class Judge>
NodeTextFault ReadNodes(TextBlockReader& reader, std::uint64_t firstLine, const NodeLayout& layout,
                        const Judge& judge, NodeTally& tally, const NodeTextOptions& options) {
  NodeTextPipeline<Judge> pipeline(reader, layout, judge, options);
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
