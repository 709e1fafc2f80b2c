// The pass over a streamed grid against the whole-grid topography, cell by cell: the same land
// tests, volumes within 1e-12, and the same bits whatever the blocks, the order of the rows, the
// source's buffers and the threads. A cancel keeps the cells whose rows were all read; a read that
// throws reaches the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "density/TopographyPass.h"
#include "geometry/CellGeometry.h"
#include "geometry/GridTopography.h"
#include "geometry/MemoryGrid.h"
#include "grid/model/MemoryGridRows.h"

namespace crustdens {
namespace {

struct PassGrid {
  const char* what;
  std::uint32_t nx, ny;
  double x0, y0, d;
};

// Relief around sea level, some nodes blank or not a number.
std::unique_ptr<GridImport> Relief(const PassGrid& g) {
  std::mt19937 rng(7);
  return NoisyRelief(g.nx, g.ny, g.x0, g.y0, g.d, rng);
}

// Every cell the grid touches and a ring around it, each asked its land test alone, its volume at
// two levels alone, and both at sea level in one question.
std::vector<TopographyQuestion> Questions(const PassGrid& g) {
  std::vector<TopographyQuestion> questions;
  const double east = g.x0 + g.d * (g.nx - 1), north = g.y0 + g.d * (g.ny - 1);
  for (double lat = std::floor(g.y0) - 0.5; lat <= north + 1.0; lat += 1.0) {
    for (double lon = std::floor(g.x0) - 0.5; lon <= east + 1.0; lon += 1.0) {
      if (std::fabs(lat) > 90.0) continue;
      questions.push_back({lon, lat, true, false, 0.0});
      questions.push_back({lon, lat, true, true, 0.0});
      for (double level : {-250.0, 120.0}) questions.push_back({lon, lat, false, true, level});
    }
  }
  return questions;
}

const std::vector<PassGrid>& Grids() {
  static const std::vector<PassGrid> grids = {
      {"nodes on the cell edges", 41, 33, 10.0, 40.0, 0.125},
      {"nodes at the cell centres", 40, 32, 10.0625, 40.0625, 0.125},
      {"a spacing that does not divide the cell", 23, 19, 10.05, 40.05, 0.3},
      {"a global grid with nodes at the cell centres", 180, 90, -179.0, -89.0, 2.0},
      {"a cap at the south pole", 30, 12, 20.0, -90.0, 0.25},
  };
  return grids;
}

struct Variant {
  std::uint32_t rowsPerBlock;
  bool northFirst, keepPrevious;
  int threads;
};

std::vector<TopographyAnswer> Pass(const GridImport& grid, const SquareRows& squares,
                                   const std::vector<TopographyQuestion>& questions, const Variant& v) {
  MemoryGridRows source(grid, v.rowsPerBlock, v.northFirst, v.keepPrevious);
  std::vector<TopographyAnswer> answers;
  EXPECT_EQ(AnswerOverRows(source, squares, questions, v.threads, {}, answers), StreamEnd::Completed);
  return answers;
}

SquareRows SquaresOf(const GridImport& grid) {
  return SquareRows(kEarthRadius, GridLattice{grid.nx, grid.ny, grid.xmin, grid.ymin, grid.dx, grid.dy});
}

TEST(TopographyPass, AgreesWithTheWholeGridAndIsTheSameHoweverTheRowsCome) {
  const std::vector<Variant> variants = {{1, false, true, 1},
                                         {3, true, true, 2},
                                         {7, false, false, 3},
                                         {1000, true, false, 1},
                                         {2, true, false, 2}};
  for (const PassGrid& g : Grids()) {
    SCOPED_TRACE(g.what);
    const auto grid = Relief(g);
    const GridTopography whole(kEarthRadius, *grid);
    const SquareRows squares = SquaresOf(*grid);
    const std::vector<TopographyQuestion> questions = Questions(g);
    const std::vector<TopographyAnswer> first = Pass(*grid, squares, questions, variants[0]);
    ASSERT_EQ(first.size(), questions.size());
    int land = 0, volumes = 0;
    for (std::size_t q = 0; q < questions.size(); ++q) {
      const TopographyQuestion& ask = questions[q];
      SCOPED_TRACE(testing::Message() << ask.lon << ", " << ask.lat << (ask.landTest ? " land" : "")
                                      << (ask.volume ? " level " : "") << ask.level);
      EXPECT_TRUE(first[q].complete);
      if (ask.landTest) {
        EXPECT_EQ(first[q].land, whole.CellHasLand(ask.lon, ask.lat));
        land += first[q].land;
      }
      if (ask.volume) {
        const double expected = whole.TopographyVolume(ask.lon, ask.lat, ask.level);
        EXPECT_NEAR(first[q].volume, expected, 1e-12 * expected);
        volumes += expected > 0.0;
      }
    }
    EXPECT_GT(land, 0);
    EXPECT_GT(volumes, 0);
    for (std::size_t k = 1; k < variants.size(); ++k) {
      const Variant& v = variants[k];
      SCOPED_TRACE(testing::Message()
                   << v.rowsPerBlock << " rows a block, " << (v.northFirst ? "north" : "south") << " first, "
                   << v.threads << " threads");
      const std::vector<TopographyAnswer> other = Pass(*grid, squares, questions, v);
      for (std::size_t q = 0; q < questions.size(); ++q) {
        EXPECT_EQ(other[q].land, first[q].land) << q;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(other[q].volume),
                  std::bit_cast<std::uint64_t>(first[q].volume))
            << q;
      }
    }
  }
}

// Questions with several heights, alone or with the land test, among questions of one height:
// every height within 1e-12 of the whole-grid topography's walk, the same bits however the rows
// come and whatever the threads, and the single-height answers as they were without them.
TEST(TopographyPass, SeveralHeightsInOneQuestionAgreeWithTheWholeGrid) {
  SurfaceLevels heights;
  for (double h : {-250.0, 0.0, 120.0, 731.5, -40000.0}) heights.Add(h);
  for (const PassGrid& g : Grids()) {
    SCOPED_TRACE(g.what);
    const auto grid = Relief(g);
    const GridTopography whole(kEarthRadius, *grid);
    const SquareRows squares = SquaresOf(*grid);
    const std::vector<TopographyQuestion> single = Questions(g);
    std::vector<TopographyQuestion> questions = single;
    LevelQuestions levels;
    for (std::size_t q = 0; q < single.size(); q += 4) {
      TopographyQuestion ask{single[q].lon, single[q].lat};
      ask.landTest = q % 8 == 0;
      ask.levelSet = static_cast<std::int32_t>(levels.sets.size());
      levels.sets.push_back(heights);
      questions.push_back(ask);
    }
    std::vector<std::uint64_t> first;
    for (const Variant& v :
         {Variant{1, false, true, 1}, Variant{3, true, true, 2}, Variant{7, false, false, 3}}) {
      MemoryGridRows source(*grid, v.rowsPerBlock, v.northFirst, v.keepPrevious);
      std::vector<TopographyAnswer> answers;
      ASSERT_EQ(AnswerOverRows(source, squares, questions, levels, v.threads, {}, answers),
                StreamEnd::Completed);
      ASSERT_EQ(levels.answers.size(), levels.sets.size());
      const std::vector<TopographyAnswer> alone = Pass(*grid, squares, single, {1, false, true, 1});
      std::vector<std::uint64_t> bits;
      int nonzero = 0;
      for (std::size_t q = 0; q < questions.size(); ++q) {
        const TopographyQuestion& ask = questions[q];
        EXPECT_TRUE(answers[q].complete);
        if (q < single.size()) {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(answers[q].volume),
                    std::bit_cast<std::uint64_t>(alone[q].volume));
          EXPECT_EQ(answers[q].land, alone[q].land);
          continue;
        }
        if (ask.landTest) {
          EXPECT_EQ(answers[q].land, whole.CellHasLand(ask.lon, ask.lat));
        }
        LevelVolumes expected{};
        whole.SurfaceVolumes(ask.lon, ask.lat, heights, expected);
        const LevelVolumes& actual = levels.answers[static_cast<std::size_t>(ask.levelSet)];
        for (std::size_t l = 0; l < static_cast<std::size_t>(heights.count); ++l) {
          EXPECT_NEAR(actual[l], expected[l], 1e-12 * expected[l])
              << ask.lon << ", " << ask.lat << " at " << heights.b[l];
          bits.push_back(std::bit_cast<std::uint64_t>(actual[l]));
          nonzero += expected[l] > 0.0;
        }
      }
      EXPECT_GT(nonzero, 0);
      if (first.empty()) first = bits;
      EXPECT_EQ(bits, first) << v.rowsPerBlock << " rows a block, " << v.threads << " threads";
    }
  }
}

TEST(TopographyPass, ACancelKeepsTheCellsWhoseRowsWereAllRead) {
  const PassGrid& g = Grids()[0];
  const auto grid = Relief(g);
  const SquareRows squares = SquaresOf(*grid);
  const std::vector<TopographyQuestion> questions = Questions(g);
  const std::vector<TopographyAnswer> full = Pass(*grid, squares, questions, {4, false, true, 2});
  MemoryGridRows source(*grid, 4, false, true);
  int asked = 0;
  TopographyPassCallbacks callbacks;
  callbacks.cancelled = [&] { return ++asked > 3; };  // after 3 blocks: rows 0 to 11 of 33
  std::vector<TopographyAnswer> answers;
  EXPECT_EQ(AnswerOverRows(source, squares, questions, 2, callbacks, answers), StreamEnd::Cancelled);
  int complete = 0, incomplete = 0;
  for (std::size_t q = 0; q < questions.size(); ++q) {
    // Node rows 0 to 11 were read: the squares of rows 0 to 10 are in (the first cell row's 0 to
    // 7, and the strip south of the grid).
    const CellWindow cell = squares.Windows().Window(questions[q].lon, questions[q].lat);
    EXPECT_EQ(answers[q].complete, cell.Empty() || cell.squares.iy1 <= 11)
        << questions[q].lon << ", " << questions[q].lat;
    if (!answers[q].complete) {
      ++incomplete;
      continue;
    }
    ++complete;
    EXPECT_EQ(answers[q].land, full[q].land);
    EXPECT_EQ(answers[q].volume, full[q].volume);
  }
  EXPECT_GT(complete, 0);
  EXPECT_GT(incomplete, 0);
}

// The pass says how far it got after every block, the share of the grid's rows read, and within a
// block as its questions are done: increasing to 1, whatever order the rows come in.
TEST(TopographyPass, ReportsTheShareOfRowsReadAfterEveryBlockAndWithinIt) {
  const PassGrid& g = Grids()[0];
  const auto grid = Relief(g);
  const SquareRows squares = SquaresOf(*grid);
  for (const bool northFirst : {false, true}) {
    SCOPED_TRACE(northFirst ? "north first" : "south first");
    MemoryGridRows source(*grid, 4, northFirst, true);
    std::vector<double> fractions;
    TopographyPassCallbacks callbacks;
    callbacks.progress = [&](double fraction) { fractions.push_back(fraction); };
    std::vector<TopographyAnswer> answers;
    ASSERT_EQ(AnswerOverRows(source, squares, Questions(g), 2, callbacks, answers), StreamEnd::Completed);
    EXPECT_TRUE(std::adjacent_find(fractions.begin(), fractions.end(), std::greater_equal<>()) ==
                fractions.end());
    const std::size_t blocks = (grid->ny + 3) / 4;
    for (std::size_t b = 0; b < blocks; ++b) {
      const double end = static_cast<double>(std::min<std::size_t>(4 * (b + 1), grid->ny)) / grid->ny;
      EXPECT_NE(std::find(fractions.begin(), fractions.end(), end), fractions.end()) << "block " << b;
    }
    EXPECT_EQ(fractions.back(), 1.0);
  }
}

// A grid read in one block (a 20 arc-minute global grid is) is not silent until its end: on one
// thread, every question done but the last is a report, and the block's end one more.
TEST(TopographyPass, ReportsWithinABlockAsItsQuestionsAreDone) {
  const PassGrid& g = Grids()[0];
  const auto grid = Relief(g);
  const SquareRows squares = SquaresOf(*grid);
  const std::vector<TopographyQuestion> questions = Questions(g);
  const auto active = std::count_if(questions.begin(), questions.end(), [&](const TopographyQuestion& q) {
    return !squares.Windows().Window(q.lon, q.lat).Empty();
  });
  ASSERT_GT(active, 20);
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    MemoryGridRows source(*grid, grid->ny, false, true);
    std::vector<double> fractions;
    TopographyPassCallbacks callbacks;
    callbacks.progress = [&](double fraction) { fractions.push_back(fraction); };
    std::vector<TopographyAnswer> answers;
    ASSERT_EQ(AnswerOverRows(source, squares, questions, threads, callbacks, answers), StreamEnd::Completed);
    ASSERT_FALSE(fractions.empty());
    EXPECT_GT(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_TRUE(std::adjacent_find(fractions.begin(), fractions.end(), std::greater_equal<>()) ==
                fractions.end());
    if (threads == 1) {
      EXPECT_EQ(fractions.size(), static_cast<std::size_t>(active));
    }
  }
}

// A report that throws within a block, on the team's thread 0, is the last report, and reaches
// the caller once the block is done.
TEST(TopographyPass, AReportThatThrowsWithinABlockReachesTheCaller) {
  const PassGrid& g = Grids()[0];
  const auto grid = Relief(g);
  const SquareRows squares = SquaresOf(*grid);
  for (const int threads : {1, 2}) {
    MemoryGridRows source(*grid, grid->ny, false, true);
    std::vector<double> fractions;
    TopographyPassCallbacks callbacks;
    callbacks.progress = [&](double fraction) {
      fractions.push_back(fraction);
      throw std::runtime_error("report");
    };
    std::vector<TopographyAnswer> answers;
    EXPECT_THROW(AnswerOverRows(source, squares, Questions(g), threads, callbacks, answers),
                 std::runtime_error);
    ASSERT_EQ(fractions.size(), 1u) << threads;
  }
}

// Rows of a grid in memory, whose second block cannot be had.
class FailingRows final : public GridRowSource {
 public:
  explicit FailingRows(const GridImport& grid) : GridRowSource("failing", {}), rows_(grid, 2) {
    header_ = grid;
  }

 private:
  bool ReadRows(std::uint32_t, std::uint32_t& rows, const float*& nodes) override {
    if (++reads_ == 2) throw std::bad_alloc();
    const RowBlock block = rows_.NextRows();
    rows = block.rows;
    nodes = block.nodes;
    return true;
  }
  void FinishStatistics() override {}

  MemoryGridRows rows_;
  int reads_ = 0;
};

TEST(TopographyPass, AFailedReadOnAnyThreadReachesTheCaller) {
  const PassGrid& g = Grids()[0];
  const auto grid = Relief(g);
  const SquareRows squares = SquaresOf(*grid);
  for (int threads : {1, 2, 3}) {
    FailingRows source(*grid);
    std::vector<TopographyAnswer> answers;
    EXPECT_THROW(AnswerOverRows(source, squares, Questions(g), threads, {}, answers), std::bad_alloc)
        << threads;
  }
}

}  // namespace
}  // namespace crustdens
