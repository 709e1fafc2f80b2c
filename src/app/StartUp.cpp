// Start-up and the last line of defence against exceptions.
#include "app/StartUp.h"

#include <exception>

#include "app/MainWindow.h"

namespace crustdens::app {

void ShowCurrentException(MessagePresenter& presenter) {
  try {
    // Rethrows the exception the caller is handling to sort it by type; with none in flight, a
    // bare throw ends in std::terminate.
    throw;
  } catch (const std::exception& e) {
    presenter.showException(nullptr, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    presenter.showException(nullptr, QString());
  }
}

int GuardedRun(MessagePresenter& presenter, const std::function<int()>& body) {
  try {
    return body();
  } catch (...) {
    // Catches what is thrown outside event handling, such as while the window is being built.
    ShowCurrentException(presenter);
  }
  return 0;
}

GuardedApplication::GuardedApplication(int& argc, char** argv, MessagePresenter& presenter)
    : QApplication(argc, argv), presenter_(presenter) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowCurrentException(presenter_);
    // Makes exec() return 0, so RunMainWindow returns and destroys its window normally.
    QCoreApplication::exit(0);
  }
  return false;
}

int RunMainWindow() {
  MainWindow window;
  window.show();
  return QApplication::exec();
}

}  // namespace crustdens::app
