// The window's number conventions: results in the user's locale, and the decimal separator
// handed to the run for the input lines; the text that closes a cancelled run.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

namespace crustdens::app {

// Shown in a result box when the quotient is undefined (nothing written or counted).
inline constexpr const char* kNoResult = "n/a";

// At most 15 significant digits, the locale's decimal separator, no digit grouping;
// "n/a" for an empty value.
QString FormatResult(const std::optional<double>& value, const QLocale& locale);

// Shown where the run's messages appear when a run was cancelled: "Run cancelled after N cells",
// N the cells written to the output file.
QString CancelledRunText(std::uint64_t cellsWritten);

// The locale's decimal separator when it is a single ASCII character, else ".": the input
// files are plain ASCII, so no other separator can occur in them.
char InputDecimalSeparator(const QLocale& locale);

}  // namespace crustdens::app
