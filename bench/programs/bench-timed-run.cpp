// The product's density run (RunDensity, as `crustdens run` calls it), timed whole (run_s) and
// by the phases of its progress reports: up to the end of the grid's pass (load_s; the pass
// reads the grid and computes the cells together), then writing the cells (cells_s). For the
// benchmark scripts.
//   bench-timed-run --boundaries F --densities F --grid F --output F --type crust|topo [--threads N]
#include <chrono>
#include <cstdio>
#include <string>

#include "BenchArgs.h"
#include "density/RunEngine.h"

int main(int argc, char** argv) {
  using namespace crustdens;
  RunRequest request;
  request.boundariesPath = bench::Option(argc, argv, "--boundaries");
  request.densitiesPath = bench::Option(argc, argv, "--densities");
  request.gridPath = bench::Option(argc, argv, "--grid");
  request.outputPath = bench::Option(argc, argv, "--output");
  request.options.densityType =
      bench::Option(argc, argv, "--type", "crust") == "crust" ? DensityType::Crust : DensityType::Topo;
  request.options.upperBoundary = UpperBoundary::ElevationGrid;
  request.threads = std::stoi(bench::Option(argc, argv, "--threads", "0"));

  const auto start = bench::Now();
  auto loaded = start, cellsBegun = start;
  RunCallbacks callbacks;
  callbacks.messages = [](std::string_view text) {
    std::fprintf(stderr, "bench-timed-run: %.*s\n", static_cast<int>(text.size()), text.data());
  };
  callbacks.progress = [&](RunPhase phase, double fraction) {
    if (phase == RunPhase::GridPass && fraction == 1.0) loaded = bench::Now();
    if (phase == RunPhase::WritingCells && fraction == 0.0) cellsBegun = bench::Now();
  };
  const RunReport report = RunDensity(request, callbacks);
  const auto end = bench::Now();
  if (report.outcome != RunOutcome::Completed) return 1;
  std::printf(
      "run_s %.4f\nload_s %.4f\ncells_s %.4f\ncells_written %llu\nweighted_density %.17g\naverage_density "
      "%.17g\n",
      bench::Seconds(start, end), bench::Seconds(start, loaded), bench::Seconds(cellsBegun, end),
      static_cast<unsigned long long>(report.cellsWritten), report.weightedDensity.value_or(0.0),
      report.averageDensity.value_or(0.0));
  return 0;
}
