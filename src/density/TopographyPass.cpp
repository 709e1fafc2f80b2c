// The pass over a streamed grid, block by block. While one thread of the team reads the next
// block, the others (and then the reader too) take the questions whose cells lie under the rows of
// squares the current block completes; each question is worked on by one thread at a time, its rows
// added in order from the south, so no sum is shared and none depends on the number of threads.
#include "density/TopographyPass.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <optional>

namespace crustdens {

namespace {

// The rows of the current block and the last row of the block before it, addressed by grid row
// (0 the southern): every row of squares the block completes has its two node rows among them.
class HeldRows {
 public:
  explicit HeldRows(const GridRowSource& source)
      : nx_(source.Header().nx), ny_(source.Header().ny), northFirst_(source.NorthFirst()), carry_(nx_) {}

  void Take(const RowBlock& block) { block_ = block; }

  // The rows of squares whose nodes are all in once the block is in, first to last (from -1, the
  // strip south of the first node row, to ny - 1, the strip north of the last): a row of squares is
  // complete when the later of its two node rows arrives.
  std::int64_t FirstCompleted() const {
    return northFirst_ ? (GridFirst() == 0 ? -1 : GridFirst()) : GridFirst() - 1;
  }
  std::int64_t LastCompleted() const {
    return northFirst_ || GridLast() == ny_ - 1 ? GridLast() : GridLast() - 1;
  }

  // The nodes of grid row r, which is in the block or the row before it.
  const float* Row(std::int64_t r) const {
    const std::int64_t fileRow = northFirst_ ? ny_ - 1 - r : r;
    const std::int64_t k = fileRow - block_.firstRow;
    if (k >= 0 && k < block_.rows) return block_.nodes + static_cast<std::size_t>(k) * nx_;
    return carry_.data();
  }

  // Keeps the block's last row for the squares between it and the next block.
  void KeepLastRow() {
    const float* last = block_.nodes + static_cast<std::size_t>(block_.rows - 1) * nx_;
    std::copy(last, last + nx_, carry_.begin());
  }

  std::int64_t Columns() const { return nx_; }

 private:
  std::int64_t FileLast() const { return static_cast<std::int64_t>(block_.firstRow) + block_.rows - 1; }
  std::int64_t GridFirst() const { return northFirst_ ? ny_ - 1 - FileLast() : block_.firstRow; }
  std::int64_t GridLast() const { return northFirst_ ? ny_ - 1 - block_.firstRow : FileLast(); }

  std::int64_t nx_, ny_;
  bool northFirst_;
  RowBlock block_;
  std::vector<float> carry_;
};

// Where a question stands: its sum or land so far, and the rows of squares still to come.
struct QuestionState {
  CompensatedSum volume;
  bool land = false;
  std::int64_t rowsLeft = 0;
};
// The sums of a question with a level set, one per height.
using LevelSums = std::array<CompensatedSum, kMaxSurfaceLevels>;

// The rows of squares under a question's cell: iy0 <= iy < iy1 (none when the cell misses the
// grid).
struct SquareRowRange {
  std::int64_t iy0 = 0, iy1 = 0;
};

// The questions by the first row of squares under their cells, to find those under the rows a
// block completes.
class QuestionRows {
 public:
  QuestionRows(const std::vector<SquareRowRange>& ranges, std::int64_t ny)
      : ranges_(ranges), first_(static_cast<std::size_t>(ny) + 2) {
    for (const SquareRowRange& r : ranges) {
      if (r.iy1 <= r.iy0) continue;
      ++first_[Slot(r.iy0) + 1];
      span_ = std::max(span_, r.iy1 - r.iy0);
    }
    for (std::size_t k = 1; k < first_.size(); ++k) first_[k] += first_[k - 1];
    order_.resize(first_.back());
    std::vector<std::size_t> next(first_.begin(), first_.end() - 1);
    for (std::size_t q = 0; q < ranges.size(); ++q) {
      if (ranges[q].iy1 > ranges[q].iy0) order_[next[Slot(ranges[q].iy0)]++] = static_cast<std::uint32_t>(q);
    }
  }

  // The questions whose cells lie over some of the rows of squares a .. b.
  void Over(std::int64_t a, std::int64_t b, std::vector<std::uint32_t>& out) const {
    out.clear();
    const std::int64_t from = std::max<std::int64_t>(-1, a - span_ + 1);
    for (std::int64_t iy = from; iy <= b; ++iy) {
      for (std::size_t k = first_[Slot(iy)]; k < first_[Slot(iy) + 1]; ++k) {
        if (ranges_[order_[k]].iy1 > a) out.push_back(order_[k]);
      }
    }
  }

 private:
  // Rows of squares run from -1.
  static std::size_t Slot(std::int64_t iy) { return static_cast<std::size_t>(iy + 1); }

  const std::vector<SquareRowRange>& ranges_;
  std::vector<std::size_t> first_;  // by row of squares: where its questions start in order_
  std::vector<std::uint32_t> order_;
  std::int64_t span_ = 0;  // the most rows of squares under one cell
};

// The nodes of window columns w.ix0 .. w.ix1 of a grid row: the row itself where those columns
// are the grid's own, otherwise gathered into out (strips beyond the outer column, columns past
// the last of a grid that wraps).
const float* WindowNodes(const CellWindows& windows, const float* row, const NodeWindow& w, std::int64_t nx,
                         float* out) {
  if (w.ix0 >= 0 && w.ix1 < nx) return row + w.ix0;
  for (std::int64_t ix = w.ix0; ix <= w.ix1; ++ix) out[ix - w.ix0] = row[windows.Column(ix)];
  return out;
}

// Asks for the nodes of a window row that a later row of squares takes: the rows of a block lie far
// apart in memory (a row of a 1 arc-minute grid is 86 KB), and a row's few cache lines under one cell
// would otherwise be waited for while the squares before them are computed.
void PrefetchWindowRow(const float* row, const NodeWindow& w, std::int64_t nx) {
  if (w.ix0 < 0 || w.ix1 >= nx) return;  // gathered by WindowNodes anyway
  constexpr std::int64_t kLine = 64 / sizeof(float);
  for (std::int64_t ix = w.ix0; ix <= w.ix1 + kLine - 1; ix += kLine)
    __builtin_prefetch(row + std::min(ix, w.ix1));
}

// The squares on the cell's west and east edges of rows iy0 .. iy0 + rows - 1, computed at height b
// a run of rows at a time before the rows are added.
void PrepareEdgeSquares(const CellWindows& windows, const HeldRows& held, const SquareClipper& clipper,
                        std::int64_t iy0, std::int64_t rows, double b) {
  const std::int64_t columns[2] = {clipper.EdgeColumn(kWestSide), clipper.EdgeColumn(kEastSide)};
  if (columns[0] < -1 && columns[1] < -1) return;
  SquareClipper::EdgeNodes nodes;
  for (int side = 0; side < 2; ++side) {
    if (columns[side] < -1) continue;
    const std::int64_t west = windows.Column(columns[side]), east = windows.Column(columns[side] + 1);
    for (std::int64_t r = 0; r < rows; ++r) {
      const float* south = held.Row(windows.Row(iy0 + r));
      const float* north = held.Row(windows.Row(iy0 + r + 1));
      nodes[side][0][r] = south[west];
      nodes[side][1][r] = north[west];
      nodes[side][2][r] = south[east];
      nodes[side][3][r] = north[east];
    }
  }
  clipper.PrepareEdgeSquares(iy0, static_cast<int>(rows), nodes, b);
}

// Adds the rows of squares a .. b under the question's cell, in order from the south. The cell's
// window is found again for each block rather than kept for each question: it takes little time,
// and a run asks about many cells.
// levels and levelSums: the question's level set and its sums (null without one).
void AddRows(const SquareRows& squares, const StripSolids& strips, const HeldRows& held,
             const TopographyQuestion& question, const SurfaceLevels* levels, LevelSums* levelSums,
             std::int64_t a, std::int64_t b, std::vector<float>& scratch, QuestionState& shared) {
  const CellWindow cell = squares.Windows().Window(question.lon, question.lat);
  const NodeWindow& w = cell.squares;
  const std::int64_t from = std::max(a, w.iy0), to = std::min(b, w.iy1 - 1);
  if (from > to) return;
  // Worked on in a copy: the states of neighbouring cells share cache lines, which two threads
  // writing row after row would pass back and forth.
  QuestionState state = shared;
  state.rowsLeft -= to - from + 1;
  const bool land = question.landTest && !state.land;
  if (!land && !question.volume && !levels) {
    shared = state;
    return;
  }
  const CellWindows& windows = squares.Windows();
  const auto width = static_cast<std::size_t>(w.ix1 - w.ix0 + 1);
  if (scratch.size() < 3 * width) scratch.resize(3 * width);
  std::optional<SquareClipper> clipper;
  if (cell.Clipped()) squares.PlaceClipper(clipper, cell, &strips);
  const SquareClipper* clip = clipper ? &*clipper : nullptr;
  const double scanLevel = levels ? levels->Lowest() : question.level;
  // The level sums too are worked on in a copy.
  LevelSums heights{};
  if (levels) heights = *levelSums;
  std::int64_t prepared = from - 1;  // the last row whose edge squares are computed
  const auto prepare = [&](std::int64_t iy) {
    if (!clip || iy <= prepared) return;
    const std::int64_t rows = std::min<std::int64_t>(SquareClipper::kEdgeRun, to - iy + 1);
    PrepareEdgeSquares(windows, held, *clip, iy, rows, question.level);
    prepared = iy + rows - 1;
  };
  // A volume alone (deep under the relief in a crust run, the most common question) takes two rows
  // at a time, their sums formed side by side: a row's sum is a chain of additions, each waiting on
  // the one before. (Pairs start at from and runs of edge squares hold an even number of rows, so a
  // pair never straddles two runs.)
  const bool volumeAlone = question.volume && !question.landTest && !levels;
  constexpr std::int64_t kScanAhead = 6;
  if (!volumeAlone) {
    for (std::int64_t iy = from + 2; iy < std::min(from + kScanAhead, to + 2); ++iy)
      PrefetchWindowRow(held.Row(windows.Row(iy)), w, held.Columns());
  }
  for (std::int64_t iy = from; iy <= to; ++iy) {
    if (volumeAlone && iy < to) {
      const float* south = WindowNodes(windows, held.Row(windows.Row(iy)), w, held.Columns(), scratch.data());
      const float* middle =
          WindowNodes(windows, held.Row(windows.Row(iy + 1)), w, held.Columns(), scratch.data() + width);
      const float* north =
          WindowNodes(windows, held.Row(windows.Row(iy + 2)), w, held.Columns(), scratch.data() + 2 * width);
      if (iy + 1 < to) PrefetchWindowRow(held.Row(windows.Row(iy + 3)), w, held.Columns());
      if (iy + 2 < to) PrefetchWindowRow(held.Row(windows.Row(iy + 4)), w, held.Columns());
      prepare(iy);
      SquareSum a = squares.Sum(question.level), b = squares.Sum(question.level);
      squares.AddSquaresOfTwoRows(a, b, cell, clip, iy, w.ix0, w.ix1, south, middle, north);
      state.volume.Add(a.Total());
      state.volume.Add(b.Total());
      ++iy;
      continue;
    }
    const float* south = WindowNodes(windows, held.Row(windows.Row(iy)), w, held.Columns(), scratch.data());
    const float* north =
        WindowNodes(windows, held.Row(windows.Row(iy + 1)), w, held.Columns(), scratch.data() + width);
    // A row that only its nodes are looked at (the sea of a topo run) takes little time: the rows
    // are asked for further ahead.
    if (iy + kScanAhead - 1 <= to)
      PrefetchWindowRow(held.Row(windows.Row(iy + kScanAhead)), w, held.Columns());
    // A row of the sea (the common case of a topo run, whose cells ask for their land) is passed
    // over on one look at its nodes; a volume alone (deep under the relief in a crust run) is
    // computed straight away.
    const SquareRows::NodeScan scan =
        question.landTest ? SquareRows::ScanNodes(south, north, static_cast<std::int64_t>(width), scanLevel)
                          : SquareRows::NodeScan{false, true};
    if (land && !state.land && scan.aboveSeaLevel)
      state.land = SquareRows::SquaresHaveLand(cell, clip, iy, w.ix0, w.ix1, south, north);
    // Otherwise every chunk and every cut square of the row adds nothing: the sum is left as it is.
    if (question.volume && scan.notSurelyBelow) {
      prepare(iy);
      SquareSum sum = squares.Sum(question.level);
      squares.AddSquares(sum, cell, clip, iy, w.ix0, w.ix1, south, north);
      state.volume.Add(sum.Total());
    }
    if (levels && scan.notSurelyBelow) {
      LevelVolumes row{};
      squares.AddSquaresAtLevels(*levels, row.data(), cell, clip, iy, w.ix0, w.ix1, south, north);
      for (int l = 0; l < levels->count; ++l)
        heights[static_cast<std::size_t>(l)].Add(row[static_cast<std::size_t>(l)]);
    }
  }
  shared = state;
  if (levels) *levelSums = heights;
}

// Reports from inside a block how far its questions are, so that a grid of few blocks (a 20
// arc-minute global grid is one) does not leave the pass silent until its end. Only the team's
// thread 0, the caller's own, reports, as it does between blocks; a report comes at most every
// thousandth of the grid's rows, and a block's end is left to the report after it. What a report
// throws inside the team waits for the block's end, outside it, and no report follows it there.
class BlockProgress {
 public:
  BlockProgress(const std::function<void(double)>& report, double gridRows)
      : report_(report), gridRows_(gridRows) {}

  void Begin(const RowBlock& block, std::size_t questions) {
    first_ = block.firstRow;
    rows_ = block.rows;
    questions_ = static_cast<double>(questions);
    done_.store(0, std::memory_order_relaxed);
  }

  // After a question of the block, on any thread of the team.
  void QuestionDone() noexcept {
    const auto done = done_.fetch_add(1, std::memory_order_relaxed) + 1;
    // The thread test comes first: failure_ and reported_ belong to thread 0 alone.
    if (!report_ || omp_get_thread_num() != 0 || failure_ || static_cast<double>(done) >= questions_) return;
    const double fraction = (first_ + rows_ * (static_cast<double>(done) / questions_)) / gridRows_;
    if (fraction < reported_ + kStep) return;
    reported_ = fraction;
    try {
      report_(fraction);
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  void BlockDone() {
    if (failure_) std::rethrow_exception(failure_);
    reported_ = (first_ + rows_) / gridRows_;
    if (report_) report_(reported_);
  }

 private:
  static constexpr double kStep = 0.001;
  const std::function<void(double)>& report_;
  double gridRows_;
  double first_ = 0.0, rows_ = 0.0, questions_ = 1.0;
  double reported_ = 0.0;
  std::atomic<std::uint64_t> done_{0};
  std::exception_ptr failure_;
};

}  // namespace

StreamEnd AnswerOverRows(GridRowSource& source, const SquareRows& squares,
                         const std::vector<TopographyQuestion>& questions, int threads,
                         const TopographyPassCallbacks& callbacks, std::vector<TopographyAnswer>& answers) {
  LevelQuestions none;
  return AnswerOverRows(source, squares, questions, none, threads, callbacks, answers);
}

StreamEnd AnswerOverRows(GridRowSource& source, const SquareRows& squares,
                         const std::vector<TopographyQuestion>& questions, LevelQuestions& levels,
                         int threads, const TopographyPassCallbacks& callbacks,
                         std::vector<TopographyAnswer>& answers) {
  std::vector<LevelSums> levelSums(levels.sets.size());
  const CellWindows& windows = squares.Windows();
  std::vector<SquareRowRange> ranges(questions.size());
  std::vector<QuestionState> states(questions.size());
  for (std::size_t q = 0; q < questions.size(); ++q) {
    const CellWindow cell = windows.Window(questions[q].lon, questions[q].lat);
    if (cell.Empty()) continue;
    ranges[q] = {cell.squares.iy0, cell.squares.iy1};
    states[q].rowsLeft = cell.squares.iy1 - cell.squares.iy0;
  }
  const QuestionRows byRow(ranges, source.Header().ny);
  const auto finish = [&](StreamEnd end) {
    answers.assign(questions.size(), TopographyAnswer{});
    for (std::size_t q = 0; q < questions.size(); ++q)
      answers[q] = {states[q].volume.Value(), states[q].land, states[q].rowsLeft == 0};
    levels.answers.assign(levels.sets.size(), LevelVolumes{});
    for (std::size_t s = 0; s < levels.sets.size(); ++s) {
      for (std::size_t l = 0; l < kMaxSurfaceLevels; ++l) levels.answers[s][l] = levelSums[s][l].Value();
    }
    return end;
  };

  HeldRows held(source);
  std::vector<std::uint32_t> active;
  BlockProgress progress(callbacks.progress, source.Header().ny);
  RowBlock block = source.NextKeptRows();
  while (block) {
    if (callbacks.cancelled && callbacks.cancelled()) return finish(StreamEnd::Cancelled);
    held.Take(block);
    const std::int64_t a = held.FirstCompleted(), b = held.LastCompleted();
    byRow.Over(a, b, active);
    // The strip squares' pieces of these rows, shared by all their cells.
    const StripSolids strips = squares.Strips(a, b);
    progress.Begin(block, active.size());
    RowBlock next;
    std::exception_ptr failure;
    const auto n = static_cast<std::int64_t>(active.size());
#pragma omp parallel num_threads(threads) if (threads > 1)
    {
#pragma omp single nowait
      {
        try {
          next = source.NextKeptRows();
        } catch (...) {
#pragma omp critical(topography_pass_failure)
          if (!failure) failure = std::current_exception();
        }
      }
      std::vector<float> scratch;
#pragma omp for schedule(dynamic, 1)
      for (std::int64_t k = 0; k < n; ++k) {
        const std::uint32_t q = active[static_cast<std::size_t>(k)];
        try {
          const std::int32_t set = questions[q].levelSet;
          const auto s = static_cast<std::size_t>(set);
          AddRows(squares, strips, held, questions[q], set >= 0 ? &levels.sets[s] : nullptr,
                  set >= 0 ? &levelSums[s] : nullptr, a, b, scratch, states[q]);
        } catch (...) {
#pragma omp critical(topography_pass_failure)
          if (!failure) failure = std::current_exception();
        }
        progress.QuestionDone();
      }
    }
    if (failure) std::rethrow_exception(failure);
    held.KeepLastRow();
    progress.BlockDone();
    block = next;
  }
  return finish(source.Failed() ? StreamEnd::Failed : StreamEnd::Completed);
}

}  // namespace crustdens
