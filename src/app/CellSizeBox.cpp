// The window's cell-size text (see CellSizeBox.h); the parsing is the core's.
#include "app/CellSizeBox.h"

namespace crustdens::app {

// Turns the typed size into a cell grid with the core's parser and words the empty box's hint;
// text that fails there returns fromModel false and no cells, which the caller must refuse.
CellSizeText ReadCellSizeText(const QString& text, QChar decimalPoint) {
  QString typed = text.trimmed();
  if (typed.isEmpty()) return {true, std::nullopt};
  if (decimalPoint != QLatin1Char('.')) typed.replace(decimalPoint, QLatin1Char('.'));
  const std::optional<double> size = CellGrid::ParseSize(typed.toStdString());
  return {false, size ? CellGrid::OfSize(*size) : std::nullopt};
}

QString ModelCellSizeHint(std::optional<double> lastRead) {
  if (!lastRead) return QStringLiteral("the model's own");
  // Fifteen significant digits show 1/12 as 0.0833333333333333.
  return QStringLiteral("the model's own (last: %1)").arg(*lastRead, 0, 'g', 15);
}

}  // namespace crustdens::app
