// crustdens-gui: the window front end.
#include <QIcon>

#include "app/MessagePresenter.h"
#include "app/ProgramInfo.h"
#include "app/StartUp.h"
#include "version/Version.h"

int main(int argc, char* argv[]) {
  if (const auto status = crustdens::app::AnswerInfoOption(argc, argv, stdout)) return *status;
  crustdens::app::MessageBoxPresenter presenter;
  crustdens::app::GuardedApplication application(argc, argv, presenter);
  QApplication::setApplicationName(QStringLiteral("crustdens-gui"));
  QApplication::setApplicationVersion(QString::fromUtf8(crustdens::ProjectVersion()));
  // The installed desktop entry and its icon; the icon is built in for a window started from the
  // build folder.
  QGuiApplication::setDesktopFileName(QStringLiteral("crustdens-gui"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/crustdens.png")));
  return crustdens::app::GuardedRun(presenter, crustdens::app::RunMainWindow);
}
