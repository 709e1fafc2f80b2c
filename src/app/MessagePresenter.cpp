// Modal message boxes titled with the application's name, with a single OK button; questions with
// two buttons, declined by default.
#include "app/MessagePresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace crustdens::app {
namespace {

// Both kinds of message come through here and differ only in the icon. exec() runs its own event
// loop, so the caller waits for the user while queued calls are still handled.
void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace

void MessageBoxPresenter::showMessage(QWidget* parent, const QString& text) {
  ShowBox(parent, QMessageBox::NoIcon, text);
}

void MessageBoxPresenter::showException(QWidget* parent, const QString& text) {
  ShowBox(parent, QMessageBox::Critical, text);
}

bool MessageBoxPresenter::askToConfirm(QWidget* parent, const QString& question, const QString& confirmText,
                                       const QString& declineText) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), question,
                  QMessageBox::NoButton, parent);
  // Kept only to be compared with clickedButton(); the box owns both buttons and deletes them when
  // it goes out of scope.
  const QAbstractButton* confirm = box.addButton(confirmText, QMessageBox::AcceptRole);
  QPushButton* decline = box.addButton(declineText, QMessageBox::RejectRole);
  box.setDefaultButton(decline);
  // Escape or closing the box now counts as a click on the declining button, so the comparison
  // below yields false.
  box.setEscapeButton(decline);
  box.exec();
  return box.clickedButton() == confirm;
}

}  // namespace crustdens::app
