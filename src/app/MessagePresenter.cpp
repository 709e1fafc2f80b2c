// Modal message boxes titled with the application's name, with a single OK button.
#include "app/MessagePresenter.h"

#include <QApplication>
#include <QMessageBox>

namespace crustdens::app {
namespace {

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

}  // namespace crustdens::app
