// The cell size of a run when none is given: read from the model's own centres before the run, so
// that a model of 2-degree or half-degree cells is weighed over its own cells; and the refusal of
// a size that the centres do not fit when a result grid or a map is to be made of them, before any
// file is written or the grid opened.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/MessageSink.h"
#include "density/CellPairs.h"
#include "density/RunEngine.h"

namespace crustdens {

// The distinct centre longitudes and latitudes of the cells of a model, sorted.
struct CentreSurvey {
  std::vector<double> lons, lats;
  std::uint64_t cells = 0;
  // False when the model holds more distinct centres than any cell grid of the globe has: no
  // lattice holds them, and they were no longer collected.
  bool complete = true;
};

// The centres of the boundaries file's lines that parse as a boundaries line; empty when the file
// is not a regular file (a pipe is read once, by the run), cannot be read, or the cancel flag was
// set.
std::optional<CentreSurvey> SurveyCentreFile(const std::string& path, char decimalSeparator,
                                             const std::atomic<bool>* cancel = nullptr);
// The centres of the rows (those whose values are all finite).
CentreSurvey SurveyCentreRows(const RecordRows& rows);

// The cells of the smallest distance between distinct centre longitudes and latitudes, when that is
// a cell size (CellGrid::OfSize) whose lattice holds every centre; otherwise empty, with why.
struct CentreCells {
  std::optional<CellGrid> cells;
  std::string why;  // when empty
};
CentreCells CellsOfCentres(const CentreSurvey& survey);

// A centre that is no centre of a cell of `cells`, as "longitude 10.25" or "latitude 3"; empty
// when every centre is one.
std::optional<std::string> CentreOffCells(const CentreSurvey& survey, const CellGrid& cells);

// What the front ends ask before a run: with cellsFromModel, the size read from the centres is set
// in request.options.cells (1 degree where they give none: the run then says the cells that size
// does not fit); with centresMustFit (a result grid or a map is asked for), a size the centres do
// not fit is refused with a message: false, and the run must not start. Without either, nothing is
// read. A boundaries file that is not a regular file is read by the run alone: its size is not
// read (1 degree), nor checked here.
struct CellChoiceRequest {
  bool cellsFromModel = false;
  bool centresMustFit = false;
};
bool ChooseRunCells(RunRequest& request, const MemoryInputs& inputs, const CellChoiceRequest& choice,
                    const MessageSink& sink, const std::atomic<bool>* cancel = nullptr);

}  // namespace crustdens
