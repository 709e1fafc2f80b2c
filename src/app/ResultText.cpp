// Result texts and the input decimal separator, both taken from the locale given.
#include "app/ResultText.h"

namespace crustdens::app {

QString FormatResult(const std::optional<double>& value, const QLocale& locale) {
  if (!value) return QString::fromLatin1(kNoResult);
  QLocale shown(locale);
  // Adding the flag to a copy keeps the locale's other number options and leaves the caller's
  // locale alone. In US English 2670.5 would otherwise read "2,670.5".
  shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
  return shown.toString(*value, 'g', 15);
}

QString CancelledRunText(std::uint64_t cellsWritten) {
  return QStringLiteral("Run cancelled after %1 %2")
      .arg(cellsWritten)
      .arg(cellsWritten == 1 ? QStringLiteral("cell") : QStringLiteral("cells"));
}

char InputDecimalSeparator(const QLocale& locale) {
  const QString point = locale.decimalPoint();
  // The size is tested first because front() needs a non-empty string. A comma (0x2c) passes,
  // while the Arabic separator U+066B is above the range and gives '.'.
  if (point.size() == 1 && point.front().unicode() > 0x20 && point.front().unicode() < 0x7f) {
    return static_cast<char>(point.front().unicode());
  }
  return '.';
}

}  // namespace crustdens::app
