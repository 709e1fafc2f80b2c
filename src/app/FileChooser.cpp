// The real file dialogs. A fresh dialog per request keeps one button's filter or title from
// leaking into the next.
#include "app/FileChooser.h"

#include <QFileDialog>
#include <QStringList>

namespace crustdens::app {

// Each chooser method builds a dialog on the stack, prepares it with the matching Configure
// function and passes it to Ask, which blocks until the user answers. Cancelling comes back as an
// empty optional, so callers can leave their path box untouched. An empty request folder skips
// setDirectory, leaving the dialog's current folder in place.
void ConfigureOpenDialog(QFileDialog& dialog, const OpenFileRequest& request) {
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOptions(QFileDialog::Options());
  dialog.setWindowTitle(request.title);
  dialog.setNameFilter(request.nameFilter);
  dialog.setDefaultSuffix(request.defaultSuffix);
  dialog.selectFile(QString());
  if (!request.folder.isEmpty()) dialog.setDirectory(request.folder);
}

void ConfigureSaveDialog(QFileDialog& dialog, const SaveFileRequest& request) {
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Lets the user name a file that does not exist yet.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOptions(QFileDialog::Options());  // keeps the overwrite confirmation
  dialog.setWindowTitle(request.title);
  dialog.setNameFilter(request.nameFilter);
  dialog.setDefaultSuffix(request.defaultSuffix);
  dialog.selectFile(QString());
  if (!request.folder.isEmpty()) dialog.setDirectory(request.folder);
}

namespace {

std::optional<QString> Ask(QFileDialog& dialog) {
  // exec runs a nested event loop, so timers and queued signals still arrive while the dialog is
  // open.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  // Both file modes used here allow one selection, so the first entry is the whole answer.
  return chosen.front();
}

}  // namespace

std::optional<QString> DialogFileChooser::chooseExistingFile(QWidget* parent,
                                                             const OpenFileRequest& request) {
  QFileDialog dialog(parent);
  ConfigureOpenDialog(dialog, request);
  return Ask(dialog);
}

std::optional<QString> DialogFileChooser::chooseSaveFile(QWidget* parent, const SaveFileRequest& request) {
  QFileDialog dialog(parent);
  ConfigureSaveDialog(dialog, request);
  return Ask(dialog);
}

}  // namespace crustdens::app
