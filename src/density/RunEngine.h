// The density run that both front ends call: path checks, grid load, the output file, the two
// input files read in step, one line per accepted cell, and the totals.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "density/CellPairs.h"
#include "density/RunTypes.h"
#include "gridimport/GridArrays.h"
#include "gridimport/MemoryProbe.h"
#include "gridimport/MessageSink.h"

namespace crustdens {

// The texts a run shows.
namespace messages {
inline constexpr const char* kPathsRequired = "Boundary, density and out files are required";
inline constexpr const char* kGridPathRequired = "Etopo1 grid for upper boundary choice is required";
inline constexpr const char* kCannotOpenOutput = "Cannot open output data file";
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
// "<kGridNotRecognised> <path>" when no reader took the grid and none said why;
inline constexpr const char* kGridNotRecognised = "Grid file is in none of the known grid formats:";
// a grid that a reader could only leave on disk.
inline constexpr const char* kGridNotInMemory =
    "Grid is too big to fit in memory - the run needs all of its nodes in memory";
}  // namespace messages

struct RunRequest {
  std::string boundariesPath;
  std::string densitiesPath;
  std::string gridPath;  // used only with UpperBoundary::EtopoGrid
  std::string outputPath;
  RunOptions options;
  char decimalSeparator = '.';  // of the input lines
  int threads = 0;              // 0: all cores
  // What the grid load may assume is free; empty: the system's available physical memory.
  MemoryProbe availableMemory;
};

enum class RunPhase { LoadingGrid, ReadingCells };

struct RunCallbacks {
  MessageSink messages;
  // Phase and fraction done (for ReadingCells the fraction of the boundaries file read).
  std::function<void(RunPhase, double)> progress;
  // Set from another thread to stop the run; the output keeps its header and whole lines.
  const std::atomic<bool>* cancel = nullptr;
  // Each written cell, in output order (for maps and result grids).
  std::function<void(const BoundaryRecord&, const CellResult&)> cellWritten;
};

enum class RunOutcome { Completed, EndedEarly, Cancelled };

struct RunReport {
  RunOutcome outcome = RunOutcome::EndedEarly;
  std::string endMessage;  // what ended the run early, when there was a message
  RunTotals totals;
  std::uint64_t cellsWritten = 0;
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
