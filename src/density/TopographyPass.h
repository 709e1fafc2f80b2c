// The pass over a streamed grid that gives every cell of a run its topography: the grid is read
// once, from its first row to its last, and as each row comes in, every row of squares it
// completes adds its pieces to the cells it lies under, at the boundary height each cell asks for
// (or to the cell's land test). The pass holds the block of rows being worked on, the one being
// read, the last row of the block before, and one sum per question: its memory grows with the
// cells asked about, never with the grid's size.
//
// Each cell's sum is compensated and every row of squares adds to it the same bits whatever the
// order the rows come in, so a grid stored from the north or from the south, read on any number of
// threads, gives the same values.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/CompensatedSum.h"
#include "geometry/SquareRows.h"
#include "geometry/SurfaceLevels.h"
#include "grid/source/GridRowSource.h"

namespace crustdens {

// What a cell asks of the grid: its land test, its topography volume at a level, or both; or its
// volumes at several levels at once (with or without the land test), whose heights are the run's
// level set levelSet.
struct TopographyQuestion {
  double lon = 0.0, lat = 0.0;
  bool landTest = false;
  bool volume = false;
  double level = 0.0;          // the boundary height of the volume
  std::int32_t levelSet = -1;  // none
};

// A question's answer, complete once every row of squares under its cell has been added.
struct TopographyAnswer {
  double volume = 0.0;
  bool land = false;
  bool complete = false;
};

enum class StreamEnd { Completed, Failed, Cancelled };

struct TopographyPassCallbacks {
  // Asked before each block of rows; true stops the pass.
  std::function<bool()> cancelled;
  // The fraction of the pass done, increasing, on the caller's thread: after each block the share
  // of the grid's rows read, and within a block the share of its rows whose questions are done.
  std::function<void(double)> progress;
};

// Answers the questions over every row of source, read once. Failed when the source found its
// file damaged (its message said why). Questions whose rows were all read are complete, whatever
// the end. An exception thrown by a read or a sum on any thread (allocation failure) reaches the
// caller once the threads are done.
StreamEnd AnswerOverRows(GridRowSource& source, const SquareRows& squares,
                         const std::vector<TopographyQuestion>& questions, int threads,
                         const TopographyPassCallbacks& callbacks, std::vector<TopographyAnswer>& answers);

// The questions' level sets and their volumes, one LevelVolumes per set.
struct LevelQuestions {
  std::vector<SurfaceLevels> sets;
  std::vector<LevelVolumes> answers;
};
// The same, the questions with a level set answered in levels.answers (every height from the same
// walk over the cell's squares).
StreamEnd AnswerOverRows(GridRowSource& source, const SquareRows& squares,
                         const std::vector<TopographyQuestion>& questions, LevelQuestions& levels,
                         int threads, const TopographyPassCallbacks& callbacks,
                         std::vector<TopographyAnswer>& answers);

}  // namespace crustdens
