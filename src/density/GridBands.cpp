// Streaming a grid band by band for the cells that wait on its rows.
#include "density/GridBands.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <limits>
#include <numeric>
#include <thread>

namespace crustdens {

namespace {

// The cells in the order their rows complete, and the smallest first row among those still
// waiting.
class WaitingCells {
 public:
  explicit WaitingCells(const std::vector<RowSpan>& needs) : needs_(needs), done_(needs.size(), 0) {
    for (std::uint32_t i = 0; i < needs.size(); ++i) {
      if (!needs[i].Empty()) byLast_.push_back(i);
    }
    byFirst_ = byLast_;
    std::stable_sort(byLast_.begin(), byLast_.end(),
                     [&](auto a, auto b) { return needs[a].last < needs[b].last; });
    std::stable_sort(byFirst_.begin(), byFirst_.end(),
                     [&](auto a, auto b) { return needs[a].first < needs[b].first; });
  }

  // The cells whose last row lies before end, not given before.
  std::span<const std::uint32_t> CompleteBefore(std::int64_t end) {
    const std::size_t from = nextComplete_;
    while (nextComplete_ < byLast_.size() && needs_[byLast_[nextComplete_]].last < end) {
      done_[byLast_[nextComplete_]] = 1;
      ++nextComplete_;
    }
    return {byLast_.data() + from, nextComplete_ - from};
  }

  // The first row any waiting cell needs; past every row when none waits.
  std::int64_t FirstNeeded() {
    while (nextFirst_ < byFirst_.size() && done_[byFirst_[nextFirst_]]) ++nextFirst_;
    return nextFirst_ < byFirst_.size() ? needs_[byFirst_[nextFirst_]].first
                                        : std::numeric_limits<std::int64_t>::max();
  }

 private:
  const std::vector<RowSpan>& needs_;
  std::vector<unsigned char> done_;
  std::vector<std::uint32_t> byLast_, byFirst_;
  std::size_t nextComplete_ = 0, nextFirst_ = 0;
};

// Computes the cells on a team of threads; meanwhile one of them reads the next block of rows and
// then takes cells like the others. Allocation failures of the read reach the caller, as they would
// without the team.
RowBlock ComputeWhileReading(GridRowSource& source, std::span<const std::uint32_t> cells, int threads,
                             const BandCallbacks& callbacks) {
  if (!cells.empty()) callbacks.rowsHeld();
  RowBlock next;
  std::exception_ptr readFailure;
  const auto n = static_cast<std::int64_t>(cells.size());
#pragma omp parallel num_threads(threads) if (threads > 1)
  {
#pragma omp single nowait
    {
      try {
        next = source.NextRows();
      } catch (...) {
        readFailure = std::current_exception();
      }
    }
#pragma omp for schedule(dynamic, 4)
    for (std::int64_t k = 0; k < n; ++k) callbacks.compute(cells[static_cast<std::size_t>(k)]);
  }
  if (readFailure) std::rethrow_exception(readFailure);
  return next;
}

// The same for a source that keeps its previous block: while one thread reads the next block,
// another stores the current one (place), and the cells are taken once it is stored; the reader
// joins them when its block is in. So the reading and the storing of the rows, which set the pace
// when the cells take little time, run side by side.
RowBlock PlaceWhileReading(GridRowSource& source, const std::function<void()>& place,
                           std::span<const std::uint32_t> cells, int threads,
                           const BandCallbacks& callbacks) {
  RowBlock next;
  std::exception_ptr readFailure, placeFailure;
  std::atomic<bool> placed{false};
  const auto n = static_cast<std::int64_t>(cells.size());
#pragma omp parallel num_threads(threads)
  {
#pragma omp single nowait
    {
      try {
        next = source.NextRows();
      } catch (...) {
        readFailure = std::current_exception();
      }
    }
#pragma omp single nowait
    {
      try {
        place();
        if (!cells.empty()) callbacks.rowsHeld();
      } catch (...) {
        placeFailure = std::current_exception();
      }
      placed.store(true, std::memory_order_release);
    }
    while (!placed.load(std::memory_order_acquire)) std::this_thread::yield();
    // Every thread sees the same placeFailure once placed is set, so all or none take the loop.
    if (!placeFailure) {
#pragma omp for schedule(dynamic, 4)
      for (std::int64_t k = 0; k < n; ++k) callbacks.compute(cells[static_cast<std::size_t>(k)]);
    }
  }
  if (placeFailure) std::rethrow_exception(placeFailure);
  if (readFailure) std::rethrow_exception(readFailure);
  return next;
}

}  // namespace

StreamEnd StreamGridBands(GridRowSource& source, RowWindow& window, const std::vector<RowSpan>& needs,
                          int threads, const BandCallbacks& callbacks) {
  // Cells that need no row are computed before the first row is read.
  std::vector<std::uint32_t> rowless;
  for (std::uint32_t i = 0; i < needs.size(); ++i) {
    if (needs[i].Empty()) rowless.push_back(i);
  }
  RowBlock block = ComputeWhileReading(source, rowless, threads, callbacks);
  WaitingCells waiting(needs);
  const double rows = source.Header().ny;
  const std::size_t nx = source.Header().nx;
  while (block) {
    if (callbacks.cancelled && callbacks.cancelled()) return StreamEnd::Cancelled;
    const std::int64_t end = static_cast<std::int64_t>(block.firstRow) + block.rows;
    const std::int64_t needed = waiting.FirstNeeded();
    // Stores the rows of the block that some cell still needs, on up to storers threads.
    const auto place = [&window, nx, block, end, needed](int storers) {
      window.DropBefore(std::min(needed, end));
      const std::int64_t from = std::max<std::int64_t>(needed, block.firstRow);
      if (from < end) {
        const std::size_t skipped = static_cast<std::size_t>(from - block.firstRow);
        window.Add(block.nodes + skipped * nx, from, static_cast<std::uint32_t>(end - from), storers);
      }
    };
    const std::span<const std::uint32_t> ready = waiting.CompleteBefore(end);
    if (threads > 1 && source.KeepsPreviousBlock()) {
      block = PlaceWhileReading(
          source, [&place] { place(1); }, ready, threads, callbacks);
    } else {
      place(threads);
      // The block's nodes are placed: the source may overwrite them with the next block meanwhile.
      block = ComputeWhileReading(source, ready, threads, callbacks);
    }
    if (callbacks.progress) callbacks.progress(static_cast<double>(end) / rows);
  }
  return source.Failed() ? StreamEnd::Failed : StreamEnd::Completed;
}

}  // namespace crustdens
