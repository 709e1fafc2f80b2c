// The density run that both front ends call: path checks, grid load, the output file, the two
// input files read in step, one line per accepted cell, and the totals.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/MessageSink.h"
#include "density/CellPairs.h"
#include "density/OutputColumns.h"
#include "density/RunRegion.h"
#include "density/RunTypes.h"
#include "grid/model/GridArrays.h"
#include "grid/source/GridRowSource.h"

namespace crustdens {

// The texts a run shows.
namespace messages {
inline constexpr const char* kPathsRequired = "Boundary, density and out files are required";
inline constexpr const char* kGridPathRequired = "Etopo1 grid for upper boundary choice is required";
inline constexpr const char* kCannotOpenOutput = "Cannot open output data file";
// "<kDifferentPosition> (line <n>)", n counted from 1 in both files.
inline constexpr const char* kDifferentPosition = "Different longitude or latitude";
// Shown by the front end after the results, when the run completed.
inline constexpr const char* kRunCompleted = "Volume weighted average density calculated";

// Further ends of a run, each shown as the text, then details:
// "<kOutputIsInput>: <output path>" before anything is opened;
inline constexpr const char* kOutputIsInput = "Output data file must not be one of the input files";
// "<kCannotWriteOutput> <path>: <reason>" when a write or the close of the output fails;
inline constexpr const char* kCannotWriteOutput = "Cannot write output data file";
// "<kCannotOpenInput> \"<path>\": <reason>" and "<kCannotReadInput> \"<path>\": <reason>";
inline constexpr const char* kCannotOpenInput = "Cannot open file";
inline constexpr const char* kCannotReadInput = "Cannot read file";
// The reason given for an input file in UTF-16 (as some Windows editors save text).
inline constexpr const char* kUtf16Input =
    "it is UTF-16 text; save it as ASCII or UTF-8 (for instance: iconv -f UTF-16 -t UTF-8 FILE > NEW)";
// "<kNoCellRead> (<n> line pairs of <path> skipped). <kNoCellCauses>" when the boundaries file has
// lines but not one pair was read as a cell; the separator and where it came from follow.
inline constexpr const char* kNoCellRead = "No line pair was read as a cell";
inline constexpr const char* kNoCellCauses =
    "Likely causes: the boundaries and densities files swapped; lines that do not hold 12 (boundaries) and "
    "11 (densities) numbers; a decimal separator other than the files'";

// Warnings after a completed run, each with its count first:
// "<n> <kCellsOutsideGrid> <grid extent>";
inline constexpr const char* kCellsOutsideGrid =
    "cells reach beyond the area the grid covers; their densities use only the nodes the grid has. Grid";
// "<first line not read of each file, with its reason>. <n> <kPairsSkipped>";
inline constexpr const char* kPairsSkipped =
    "line pairs were not read as cells (header lines, short or overlong lines, numbers that do not parse)";
// "<first rows skipped>. <n> <kRowsSkipped>" for records given as arrays;
inline constexpr const char* kRowsSkipped =
    "rows were not read as cells (a row holding a value that is not a finite number, such as NaN or a masked "
    "entry, is skipped)";
// "<n> <kCellsNotCentred> <cell size> degree cell: <kCellsNotCentredHint>";
inline constexpr const char* kCellsNotCentred = "cells have a centre that is not the centre of a";
inline constexpr const char* kCellsNotCentredHint =
    "their volumes are those of cells of that size around the centres given; is the cell size the model's?";
// "<n> <kCellsNotFinite>";
inline constexpr const char* kCellsNotFinite =
    "cells were not written: their volume or density is not a finite number (a boundary or density "
    "beyond any sensible range in the model files)";
// "<n> <kCellsOutsideRegion> <W/E/S/N>";
inline constexpr const char* kCellsOutsideRegion =
    "cells lie outside the region and were not written, tallied or mapped: region";
// "<kRegionNeedsGrid>" when the region is the grid's extent and the run has no grid;
inline constexpr const char* kRegionNeedsGrid =
    "The region \"grid\" needs an elevation grid as the upper boundary";
// "<kBadRegion> <W/E/S/N>: <why>";
inline constexpr const char* kBadRegion = "Region";
// "<n> <kExtraFields>".
inline constexpr const char* kExtraFields =
    "line pairs hold more fields than a cell needs (12 boundaries, 11 densities); the extra fields were not "
    "read (numbers with a decimal comma read with \".\" split in two)";
}  // namespace messages

// The most threads a run takes: every front end refuses more (a team of 100000 threads ends the
// process in the OpenMP runtime).
inline constexpr int kMaxRunThreads = 256;

struct RunRequest {
  std::string boundariesPath;
  std::string densitiesPath;
  std::string gridPath;  // used only with UpperBoundary::ElevationGrid
  // A grid the caller holds open (one held in memory, say), read in place of gridPath when set.
  std::shared_ptr<GridRowSource> gridRows;
  std::string outputPath;
  RunOptions options;
  char decimalSeparator = '.';  // of the input lines
  // Where the separator came from, for the message of a run that could read no pair: "the
  // system's locale", "--decimal-separator", ...
  std::string decimalSeparatorOrigin = "the default";
  int threads = 0;  // 0: all cores; at most kMaxRunThreads
  // The output file's columns; empty: its four (longitude, latitude, bottom of the water, density).
  std::vector<OutputColumn> columns;
  // The cells kept: those whose centres lie in the region (all when none is given).
  RunRegion region;
};

// The phases of a run, in the order a run with a grid goes through them: the model's line pairs
// read (without a grid, each block computed and written as it comes), the grid's rows read once
// while the cells' volumes add up, and the lines of the cells computed over the grid written.
enum class RunPhase { ReadingCells, GridPass, WritingCells };

// A phase's fraction as the front ends show it: within [0, 1], 0 where it is not finite.
double ClampedFraction(double fraction);

// Where `fraction` of a phase lies in the whole run, from 0 to 1 and increasing through the
// phases, for a front end that shows one bar. With a grid, its pass takes nearly all of the run.
double RunFraction(RunPhase phase, double fraction, bool withGrid);

struct RunCallbacks {
  MessageSink messages;
  // Phase and fraction done: of the boundaries file read (ReadingCells), of the grid's rows
  // read (GridPass), of the computed cells written (WritingCells).
  std::function<void(RunPhase, double)> progress;
  // Set from another thread to stop the run; the output keeps its header and whole lines.
  const std::atomic<bool>* cancel = nullptr;
  // Each written cell, in output order (for maps and result grids).
  std::function<void(const BoundaryRecord&, const CellResult&)> cellWritten;
  // The same with both records of the cell as read (for outputs that need its densities).
  std::function<void(const CellPair&, const CellResult&)> cellPairWritten;
};

enum class RunOutcome { Completed, EndedEarly, Cancelled };

struct RunReport {
  RunOutcome outcome = RunOutcome::EndedEarly;
  std::string endMessage;  // what ended the run early, when there was a message
  RunTotals totals;
  std::uint64_t cellsWritten = 0;
  // Line pairs of the boundaries file not read as a cell (header lines, short or overlong lines,
  // numbers that do not parse).
  std::uint64_t pairsSkipped = 0;
  // Cells read that reach beyond the area the grid covers (0 without a grid).
  std::uint64_t cellsOutsideGrid = 0;
  // Cells read whose centres lie outside the run's region: not written, tallied or mapped.
  std::uint64_t cellsOutsideRegion = 0;
  // Cells read whose centre is no centre of a cell of the run's cell grid (the model's cells are
  // of another size, or lie off that grid).
  std::uint64_t cellsNotCentred = 0;
  // Cells not written because their volume or density is not a finite number.
  std::uint64_t cellsNotFinite = 0;
  // Line pairs read as a cell whose lines held more fields than a cell needs.
  std::uint64_t pairsWithExtraFields = 0;
  // Boundaries of the cells read that lay above the boundary before them (inverted layers, taken
  // as empty).
  std::uint64_t layersInverted = 0;
  // Written cells whose model holds ice that the model column weighed as rock.
  std::uint64_t cellsIceAsRock = 0;
  // Line pairs (or rows) read as cells.
  std::uint64_t cellsRead = 0;
  // weightedSum / totalVolume and, in a Topo run, densitySum / layerCount; empty when the
  // quotient is undefined (nothing written or counted), or in a Crust run for the average.
  std::optional<double> weightedDensity;
  std::optional<double> averageDensity;
};

RunReport RunDensity(const RunRequest& request, const RunCallbacks& callbacks);

// What a caller that holds its data in memory hands over instead of files; each part replaces
// its files in the request and may be left out.
struct MemoryInputs {
  const RecordRows* records = nullptr;  // instead of boundariesPath and densitiesPath
  const GridArrays* grid = nullptr;     // instead of gridPath
};

// The in-memory entry point: the run of RunDensity on the given inputs. Here an empty
// outputPath writes no output file; the cells then reach the caller through cellWritten alone.
RunReport RunDensityInMemory(const RunRequest& request, const MemoryInputs& inputs,
                             const RunCallbacks& callbacks);

}  // namespace crustdens
