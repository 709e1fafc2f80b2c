// The window's checks and warnings before a run (see RunPreflight.h). The rule of which layer
// switches matter is the core's (SwitchesWithoutEffect); only the words are the window's.
#include "app/RunPreflight.h"

#include <QFile>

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
  const QString type =
      options.densityType == DensityType::Crust ? QStringLiteral("crust") : QStringLiteral("topo");
  const bool water = options.upperBoundary == UpperBoundary::BottomWater;
  const QString upper = water ? QStringLiteral("water") : QStringLiteral("grid");
  QStringList warnings;
  if (water && !request.gridPath.empty()) {
    warnings << QStringLiteral("Warning: the grid %1 is not used: with --upper water %2")
                    .arg(QFile::decodeName(request.gridPath.c_str()), Utf8(messages::kGridUnusedWithWater));
  }
  const auto [unused, why] = SwitchesWithoutEffect(ChangedSwitches(options), options);
  if (!unused.empty()) {
    QStringList names;
    for (const std::string& name : unused) names << Utf8(name);
    warnings << QStringLiteral("Warning: %1 %2 no effect with --type %3 --upper %4 (%5)")
                    .arg(names.join(QLatin1Char(',')),
                         unused.size() == 1 ? QStringLiteral("has") : QStringLiteral("have"), type, upper,
                         Utf8(why));
  }
  return warnings;
}

}  // namespace crustdens::app
