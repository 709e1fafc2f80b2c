// Micro-benchmarks of the binary readers' inner loops: moving a block of file rows into the
// grid's columns, and the block statistics. No file and no fresh memory: only the loops.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "grid/kernels/BlockStatistics.h"
#include "grid/model/GridImport.h"
#include "grid/source/RowBlocks.h"

namespace crustdens {
namespace {

constexpr std::uint32_t kColumns = 10801;  // a 2 arc-minute global grid
constexpr std::uint32_t kBlocks = 8;

std::vector<double> SampleRows(std::size_t count) {
  std::vector<double> rows(count);
  for (std::size_t i = 0; i < count; ++i)
    rows[i] = i % 977 == 0 ? 1.70141e38 : 0.25 * static_cast<double>(i % 40000);
  return rows;
}

void BM_StoreRowsInColumns(benchmark::State& state) {
  const std::uint32_t rows = RowsPerBlock(kColumns, sizeof(double), 1u << 30);
  const std::vector<double> block = SampleRows(static_cast<std::size_t>(rows) * kColumns);
  const std::uint32_t ny = rows * kBlocks;
  std::vector<float> nodes(static_cast<std::size_t>(kColumns) * ny, 0.0f);
  const NodeColumns data{nodes.data(), ny};
  const double blank = 1.70141e38;
  std::uint32_t next = 0;
  for (auto _ : state) {
    StoreRowsInColumns(data, block.data(), kColumns, (next++ % kBlocks) * rows, rows,
                       [blank](double v) { return v == blank ? kBlankNode : static_cast<float>(v); });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_StoreRowsInColumns);

void BM_BlockStatistics(benchmark::State& state) {
  const std::vector<double> block =
      SampleRows(RowsPerBlock(kColumns, sizeof(double), 1u << 30) * std::size_t{kColumns});
  const double blank = 1.70141e38;
  for (auto _ : state) {
    BlockStatistics sums;
    sums.Add(
        block.data(), block.size(), [](double v) { return v; }, [blank](double v) { return v == blank; });
    benchmark::DoNotOptimize(sums.Blanks());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_BlockStatistics);

// The same block through the vector loop for doubles (Surfer 7 grids).
void BM_BlockStatisticsDoubles(benchmark::State& state) {
  const std::vector<double> block =
      SampleRows(RowsPerBlock(kColumns, sizeof(double), 1u << 30) * std::size_t{kColumns});
  for (auto _ : state) {
    BlockStatistics sums;
    sums.AddDoubles(block.data(), block.size(), 1.70141e38);
    benchmark::DoNotOptimize(sums.Blanks());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_BlockStatisticsDoubles);

}  // namespace
}  // namespace crustdens
