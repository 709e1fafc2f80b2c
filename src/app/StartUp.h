// Start-up of the window program: an exception that escapes is shown, then the program ends
// normally.
#pragma once

#include <QApplication>
#include <functional>

#include "app/MessagePresenter.h"

namespace crustdens::app {

// Runs body and returns its result; when body throws, shows the exception (an empty text for a
// thrown value that is not an exception object) and returns 0.
int GuardedRun(MessagePresenter& presenter, const std::function<int()>& body);

// Shows the exception being handled; call only from inside a catch block.
void ShowCurrentException(MessagePresenter& presenter);

// Qt does not let exceptions pass through its event loop; this application catches one that
// leaves an event handler, shows it and ends the loop normally.
class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv, MessagePresenter& presenter);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  MessagePresenter& presenter_;
};

// Creates the main window from its stored layout, shows it and runs the event loop until it closes.
int RunMainWindow();

}  // namespace crustdens::app
