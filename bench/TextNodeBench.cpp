// Micro-benchmarks of the text grid node conversion: token counting, the conversion of one block
// of node text into the columns (whole numbers as in ETOPO1 text grids, and decimals as GDAL and
// Surfer write them), and strtod over the same text as the C library's per-number baseline.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "grid/kernels/LargePages.h"
#include "grid/source/NodeText.h"

namespace crustdens {
namespace {

constexpr std::uint32_t kColumns = 10801;  // a 2 arc-minute global grid
constexpr std::uint32_t kGridRows = 5401;
constexpr std::uint32_t kRows = 128;  // the rows of one block of text

enum class Style { kWhole, kOneDecimal, kGdalFloat };

// Rows of relief-like values, deterministic.
std::string NodeText(Style style) {
  std::string text;
  for (std::uint32_t r = 0; r < kRows; ++r) {
    for (std::uint32_t c = 0; c < kColumns; ++c) {
      const double v = 4000.0 * std::sin(c * 0.0017) * std::cos(r * 0.031) +
                       1500.0 * std::sin(c * 0.013 + r * 0.7) - 1500.0;
      switch (style) {
        case Style::kWhole:
          text += fmt::format("{} ", std::lround(v));
          break;
        case Style::kOneDecimal:
          text += fmt::format("{:.1f} ", v);
          break;
        case Style::kGdalFloat:
          text += fmt::format("{} ", static_cast<float>(v));
          break;
      }
    }
    text.back() = '\n';
  }
  return text;
}

// The nodes of the whole grid, so that the columns lie as far apart as in a real load; the block
// goes to rows in the middle.
struct Columns {
  LargePageArray<float> nodes = AllocateLargePageArray<float>(std::size_t{kColumns} * kGridRows);
  NodeLayout Layout(bool northFirst) {
    return NodeLayout{NodeColumns{nodes.get(), kGridRows}, kColumns, kGridRows, northFirst};
  }
  static constexpr std::uint64_t kFirstNode = std::uint64_t{kColumns} * 2000;
};

template <class Rule>
void ConvertBlock(benchmark::State& state, Style style, const Rule& rule, bool northFirst) {
  const std::string padded = NodeText(style) + std::string(kTokenPadding, ' ');
  const std::string_view text(padded.data(), padded.size() - kTokenPadding);
  Columns columns;
  std::fill_n(columns.nodes.get(), std::size_t{kColumns} * kGridRows, 0.0f);  // fault the pages in first
  const NodeLayout layout = columns.Layout(northFirst);
  std::vector<float> staged;
  for (auto _ : state) {
    NodeTally tally;
    const NodeTextFault fault = ConvertNodeBlock(text, Columns::kFirstNode, 1, layout, rule, tally, staged);
    if (fault) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(tally.stats.s);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ConvertEsriWhole(benchmark::State& state) {
  ConvertBlock(state, Style::kWhole, EsriNodeRule{true, -99999.0}, true);
}
void BM_ConvertEsriOneDecimal(benchmark::State& state) {
  ConvertBlock(state, Style::kOneDecimal, EsriNodeRule{true, -99999.0}, true);
}
void BM_ConvertEsriGdalFloat(benchmark::State& state) {
  ConvertBlock(state, Style::kGdalFloat, EsriNodeRule{true, -99999.0}, true);
}
void BM_ConvertSurferGdalFloat(benchmark::State& state) {
  ConvertBlock(state, Style::kGdalFloat, SurferNodeRule{}, false);
}
BENCHMARK(BM_ConvertEsriWhole);
BENCHMARK(BM_ConvertEsriOneDecimal);
BENCHMARK(BM_ConvertEsriGdalFloat);
BENCHMARK(BM_ConvertSurferGdalFloat);

void BM_CountTokens(benchmark::State& state) {
  const std::string text = NodeText(Style::kWhole);
  for (auto _ : state) benchmark::DoNotOptimize(CountTokens(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CountTokens);

// One strtod per number into a row-major array: the per-number C library approach.
void BM_StrtodBaseline(benchmark::State& state) {
  const std::string text = NodeText(Style::kWhole);
  std::vector<float> nodes(std::size_t{kColumns} * kRows);
  for (auto _ : state) {
    const char* p = text.c_str();
    char* end = nullptr;
    for (float& node : nodes) {
      node = static_cast<float>(std::strtod(p, &end));
      p = end;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_StrtodBaseline);

}  // namespace
}  // namespace crustdens
