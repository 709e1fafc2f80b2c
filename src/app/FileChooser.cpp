// The real open-file dialog. A fresh dialog per request keeps one button's filter or title
// from leaking into the next.
#include "app/FileChooser.h"

#include <QFileDialog>
#include <QStringList>

namespace crustdens::app {

void ConfigureOpenDialog(QFileDialog& dialog, const OpenFileRequest& request) {
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOptions(QFileDialog::Options());
  dialog.setWindowTitle(request.title);
  dialog.setNameFilter(request.nameFilter);
  dialog.setDefaultSuffix(request.defaultSuffix);
  dialog.selectFile(QString());
}

std::optional<QString> DialogFileChooser::chooseExistingFile(QWidget* parent,
                                                             const OpenFileRequest& request) {
  QFileDialog dialog(parent);
  ConfigureOpenDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front();
}

}  // namespace crustdens::app
