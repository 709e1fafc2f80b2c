// The file dialogs of the window (open for the three "..." buttons, save for the map), as a
// small interface so that tests can answer them without a real dialog.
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
  QString folder{};  // where the dialog starts; empty: the working folder
};

// What a save button asks for.
struct SaveFileRequest {
  QString title;
  QString nameFilter;
  QString defaultSuffix;  // added to a name given without one
  QString folder{};       // where the dialog starts; empty: the working folder
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The chosen existing file, or nothing when the user cancelled.
  virtual std::optional<QString> chooseExistingFile(QWidget* parent, const OpenFileRequest& request) = 0;
  // The file to write (it may exist; the user has agreed to replace it), or nothing when the
  // user cancelled.
  virtual std::optional<QString> chooseSaveFile(QWidget* parent, const SaveFileRequest& request) = 0;
};

// Prepares a dialog afresh for one request: open mode, only an existing file in an existing
// folder can be confirmed, no preselected name, starting in the request's folder.
void ConfigureOpenDialog(QFileDialog& dialog, const OpenFileRequest& request);

// Save mode: any name in an existing folder, the default suffix added, replacing a file only
// after the user confirmed it; starting in the request's folder.
void ConfigureSaveDialog(QFileDialog& dialog, const SaveFileRequest& request);

// The real dialogs, shown modally. They never change the process's current directory.
class DialogFileChooser : public FileChooser {
 public:
  std::optional<QString> chooseExistingFile(QWidget* parent, const OpenFileRequest& request) override;
  std::optional<QString> chooseSaveFile(QWidget* parent, const SaveFileRequest& request) override;
};

}  // namespace crustdens::app
