// What the window says about a request before its run: the missing paths that refuse it at once
// (so that the window never looks busy for a run that cannot start), and the options the run
// will not use, in the window's words.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "density/RunEngine.h"

namespace crustdens::app {

// The run's own text for a missing boundaries, densities, output or (with the grid as upper
// boundary) grid path; nothing when every path the request needs is given.
std::optional<QString> MissingPathMessage(const RunRequest& request);

// One warning per option without effect, in the window's words: a grid given with the bottom of
// the water as upper boundary, and the layer switches changed from their defaults that change
// nothing in this run (greyed then, but they may have been changed before the type was).
QStringList UnusedOptionWarnings(const RunRequest& request);

}  // namespace crustdens::app
