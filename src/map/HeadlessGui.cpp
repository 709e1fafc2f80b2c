// An offscreen QGuiApplication for programs that draw maps without a window.
#include "map/HeadlessGui.h"

#include <QGuiApplication>
#include <cstdio>

namespace crustdens {
namespace {

char kProgram[] = "crustdens";
char kPlatformOption[] = "-platform";
char kOffscreen[] = "offscreen";  // on the command line it wins over QT_QPA_PLATFORM

QtMessageHandler gPreviousHandler = nullptr;

// Starting the platform warns about things a headless program does not use (no
// XDG_RUNTIME_DIR, a non-UTF-8 locale); those warnings would only confuse a terminal user.
void QuietStartupHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  if (gPreviousHandler != nullptr) {
    gPreviousHandler(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

}  // namespace

HeadlessGui::HeadlessGui() : argv_{kProgram, kPlatformOption, kOffscreen, nullptr} {
  if (QCoreApplication::instance() != nullptr) return;
  gPreviousHandler = qInstallMessageHandler(QuietStartupHandler);
  app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  qInstallMessageHandler(gPreviousHandler);
}

HeadlessGui::~HeadlessGui() = default;

bool HeadlessGui::ready() const {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace crustdens
