// What the window's cell-size box holds: left empty, the model's own size (read from its centres
// when the run starts); otherwise a size as the command line reads one ("1/12", "0.5", "+1"), the
// system's decimal point taken as ".".
#pragma once

#include <QString>
#include <optional>

#include "geometry/CellGrid.h"

namespace crustdens::app {

struct CellSizeText {
  bool fromModel = false;         // the box is empty
  std::optional<CellGrid> cells;  // the size typed, when it tiles the globe
};

CellSizeText ReadCellSizeText(const QString& text, QChar decimalPoint);

// What the empty box shows: the model's own size, and the one read in the last run when there
// was one.
QString ModelCellSizeHint(std::optional<double> lastRead);

}  // namespace crustdens::app
