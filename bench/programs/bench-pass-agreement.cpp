// The streamed pass against the whole grid in memory, on a real or benchmark grid: every 1 x 1
// degree cell's land test and its volume at heights -2000, 0 and 500 m, computed both ways; prints
// the largest relative difference of a volume and the number of land tests that differ. The grid
// must fit in memory whole.
//   bench-pass-agreement GRID [--threads N]
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "density/TopographyPass.h"
#include "geometry/CellGeometry.h"
#include "geometry/GridTopography.h"
#include "grid/model/GridImport.h"

// Builds one list of questions, answers it twice and compares the answers by index, so both answer
// arrays must keep the order of the list. The first set comes from the nodes loaded into memory,
// the second from rows opened again from the same path. The results are printed before the
// verdict, so a run that disagrees still shows its numbers. The exit code is 0 on agreement, 1 on
// a failed load or pass or a disagreement, and 2 on missing arguments.
int main(int argc, char** argv) {
  using namespace crustdens;
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench-pass-agreement GRID [--threads N]\n");
    return 2;
  }
  const int requested = std::stoi(bench::Option(argc, argv, "--threads", "0"));
  const int threads = requested > 0 ? requested : omp_get_max_threads();
  const MessageSink sink = [](std::string_view text) {
    std::fprintf(stderr, "bench-pass-agreement: %.*s\n", static_cast<int>(text.size()), text.data());
  };
  GridImport grid(sink);
  if (!grid.LoadGrid(argv[1]) || !grid.inMemory) return 1;
  std::vector<TopographyQuestion> questions;
  for (int i = 0; i < 180 * 360; ++i) {
    // Integer division picks the latitude row: i = 361 gives the cell centre (-178.5, -88.5), and
    // the last i, 64799, gives (179.5, 89.5).
    const double lon = -179.5 + i % 360, lat = -89.5 + i / 360;
    // The land test rides on the height 0 question alone, so it is counted once per cell although
    // each cell has three questions.
    questions.push_back({lon, lat, true, true, 0.0});
    for (double level : {-2000.0, 500.0}) questions.push_back({lon, lat, false, true, level});
  }
  // The clock starts after LoadGrid, so whole_s leaves out reading the nodes, while pass_s
  // includes opening and reading the rows.
  const auto start = bench::Now();
  const GridTopography whole(kEarthRadius, grid);
  std::vector<TopographyAnswer> expected(questions.size());
  const auto n = static_cast<std::int64_t>(questions.size());
#pragma omp parallel for schedule(dynamic, 8) num_threads(threads)
  for (std::int64_t q = 0; q < n; ++q) {
    const TopographyQuestion& ask = questions[static_cast<std::size_t>(q)];
    // Each iteration writes just its own element, so the threads need no lock.
    TopographyAnswer& answer = expected[static_cast<std::size_t>(q)];
    if (ask.landTest) answer.land = whole.CellHasLand(ask.lon, ask.lat);
    if (ask.volume) answer.volume = whole.TopographyVolume(ask.lon, ask.lat, ask.level);
  }
  const auto wholeDone = bench::Now();
  bool told = false;
  auto rows = OpenGridRows(argv[1], sink, OpenGridOptions{}, told);
  if (!rows) return 1;
  const SquareRows squares(kEarthRadius,
                           GridLattice{grid.nx, grid.ny, grid.xmin, grid.ymin, grid.dx, grid.dy});
  std::vector<TopographyAnswer> answers;
  if (AnswerOverRows(*rows, squares, questions, threads, {}, answers) != StreamEnd::Completed) return 1;
  const auto passDone = bench::Now();
  double worst = 0.0;
  std::size_t landDiffers = 0, volumes = 0;
  for (std::size_t q = 0; q < questions.size(); ++q) {
    landDiffers += answers[q].land != expected[q].land;
    if (expected[q].volume > 0.0) {
      ++volumes;
      worst = std::max(worst, std::fabs(answers[q].volume - expected[q].volume) / expected[q].volume);
    } else {
      // With no positive volume to divide by, anything but an exact zero counts as a difference of
      // 1, far above the 1e-12 limit.
      worst = std::max(worst, answers[q].volume == 0.0 ? 0.0 : 1.0);
    }
  }
  std::printf("whole_s %.3f\npass_s %.3f\nvolumes %zu\nworst_relative %.3g\nland_differs %zu\n",
              bench::Seconds(start, wholeDone), bench::Seconds(wholeDone, passDone), volumes, worst,
              landDiffers);
  return landDiffers == 0 && worst <= 1e-12 ? 0 : 1;
}
