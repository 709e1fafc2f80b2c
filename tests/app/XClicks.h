// Real input for the tests under Xvfb: xdotool sends the keys and clicks to the X server, and
// the window receives them through Qt's xcb platform as it would from a user.
#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace crustdens::app::testing {

// Why real input cannot be sent here, or nullptr when it can.
inline const char* XInputUnavailable() {
  if (QGuiApplication::platformName() != "xcb")
    return "needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb";
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) return "needs xdotool";
  return nullptr;
}

// Runs xdotool with the given arguments; its events reach the window once the event loop runs.
inline bool Xdotool(const QStringList& arguments) { return QProcess::execute("xdotool", arguments) == 0; }

}  // namespace crustdens::app::testing
