// How the window tells the user something (the run's messages and escaped exceptions) and asks a
// question. An interface so that tests record the texts instead of clicking message boxes.
#pragma once

#include <QString>

class QWidget;

namespace crustdens::app {

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // A modal message with an OK button; returns when the user has dismissed it.
  virtual void showMessage(QWidget* parent, const QString& text) = 0;
  // An exception that escaped the program's own handling.
  virtual void showException(QWidget* parent, const QString& text) = 0;
  // A modal question with two buttons named by what they do; true when the user confirmed. Closing
  // the question declines.
  virtual bool askToConfirm(QWidget* parent, const QString& question, const QString& confirmText,
                            const QString& declineText) = 0;
};

class MessageBoxPresenter : public MessagePresenter {
 public:
  void showMessage(QWidget* parent, const QString& text) override;
  void showException(QWidget* parent, const QString& text) override;
  bool askToConfirm(QWidget* parent, const QString& question, const QString& confirmText,
                    const QString& declineText) override;
};

}  // namespace crustdens::app
