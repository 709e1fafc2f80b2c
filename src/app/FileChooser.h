// The open-file dialog behind the three "..." buttons, as a small interface so that tests can
// answer it without a real dialog.
#pragma once

#include <QString>
#include <optional>

class QFileDialog;
class QWidget;

namespace crustdens::app {

// What one "..." button asks for.
struct OpenFileRequest {
  QString title;
  QString nameFilter;  // Qt form: "Data (*.dat)"
  QString defaultSuffix;
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The chosen existing file, or nothing when the user cancelled.
  virtual std::optional<QString> chooseExistingFile(QWidget* parent, const OpenFileRequest& request) = 0;
};

// Prepares a dialog afresh for one request: open mode, only an existing file in an existing
// folder can be confirmed, no preselected name, no initial folder.
void ConfigureOpenDialog(QFileDialog& dialog, const OpenFileRequest& request);

// The real dialog, shown modally. It never changes the process's current directory.
class DialogFileChooser : public FileChooser {
 public:
  std::optional<QString> chooseExistingFile(QWidget* parent, const OpenFileRequest& request) override;
};

}  // namespace crustdens::app
