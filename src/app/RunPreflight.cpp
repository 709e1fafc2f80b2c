// The window's checks and warnings before a run (see RunPreflight.h). The rule of which layer
// switches matter and why is the core's (SwitchesLookedAt, WhySwitchesIdle); only the words are
// the window's.
#include "app/RunPreflight.h"

#include <QFile>

#include "app/SwitchWording.h"
#include "base/Messages.h"
#include "density/CountedLayers.h"

namespace crustdens::app {

namespace {

QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The switches the user changed: those that differ from a run's defaults.
LayerFlags ChangedSwitches(const RunOptions& options) {
  const RunOptions defaults;
  LayerFlags changed{};
  for (int k = 0; k < kLayerCount; ++k) changed[k] = options.include[k] != defaults.include[k];
  return changed;
}

}  // namespace

std::optional<QString> MissingPathMessage(const RunRequest& request) {
  if (request.boundariesPath.empty() || request.densitiesPath.empty() || request.outputPath.empty()) {
    return QString::fromUtf8(messages::kPathsRequired);
  }
  if (request.options.upperBoundary == UpperBoundary::ElevationGrid && request.gridPath.empty()) {
    return QString::fromUtf8(messages::kGridPathRequired);
  }
  return std::nullopt;
}

QStringList UnusedOptionWarnings(const RunRequest& request) {
  const RunOptions& options = request.options;
  QStringList warnings;
  if (options.upperBoundary == UpperBoundary::BottomWater && !request.gridPath.empty()) {
    warnings << QStringLiteral("Warning: the grid %1 is not used: with \"Bottom water (CRUST1)\" chosen, %2.")
                    .arg(QFile::decodeName(request.gridPath.c_str()), Utf8(messages::kGridUnusedWithWater));
  }
  const LayerFlags lookedAt = SwitchesLookedAt(options);
  const LayerFlags changed = ChangedSwitches(options);
  LayerFlags idle{};
  for (int k = 0; k < kLayerCount; ++k) idle[k] = changed[k] && !lookedAt[k];
  const QStringList names = LayerCaptions(idle);
  if (!names.isEmpty()) {
    const QString what = names.size() == 1 ? QStringLiteral("the %1 switch changes").arg(names.front())
                                           : QStringLiteral("the switches %1 change").arg(names.join(", "));
    warnings << QStringLiteral("Warning: %1 nothing in this run: %2.")
                    .arg(what, IdleSwitchesText(WhySwitchesIdle(options)));
  }
  return warnings;
}

}  // namespace crustdens::app
