// crustdens-gui: the window front end.
#include "app/MessagePresenter.h"
#include "app/StartUp.h"

int main(int argc, char* argv[]) {
  crustdens::app::MessageBoxPresenter presenter;
  crustdens::app::GuardedApplication application(argc, argv, presenter);
  QApplication::setApplicationName(QStringLiteral("crustdens-gui"));
  return crustdens::app::GuardedRun(presenter, crustdens::app::RunMainWindow);
}
