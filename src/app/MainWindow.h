// MainWindow: the main window. It gathers the paths and options, keeps the output path in step
// with the boundaries path (typed or chosen) and the density type, and runs the density engine on
// a worker thread, showing its messages, its progress, its results and the density map of the
// written cells, which it can save as PNG; on request it also writes the cells as a netCDF grid.
// A result grid path of the derived form follows the boundaries path and the type as the output
// path does; any other stays as the user gave it. Results never outlive a change of the inputs.
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>

#include "app/FileChooser.h"
#include "app/MessagePresenter.h"
#include "app/ResultGridFile.h"
#include "app/RunSession.h"
#include "density/RunEngine.h"
#include "map/MapCollector.h"

class QButtonGroup;
class QCheckBox;
class QCloseEvent;
class QShowEvent;

namespace Ui {
class MainWindow;
}

namespace crustdens::app {

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Sphere radius of the last run in metres; 0 until the first run.
  double EarthRadius = 0.0;

  // Collaborators, replaceable so that tests need neither real dialogs nor message boxes.
  void setFileChooser(std::shared_ptr<FileChooser> chooser);
  void setMessagePresenter(std::shared_ptr<MessagePresenter> presenter);
  void setRunEngine(RunEngineFunction engine);

  bool runInProgress() const;
  // The run the window would start now, from its controls.
  crustdens::RunRequest currentRequest() const;
  crustdens::RunOptions currentOptions() const;

 signals:
  // A run has ended and the window is ready for the next.
  void runFinished();

 public slots:
  // The path buttons: each asks for its file and puts it into its box.
  void chooseBoundaries();
  void chooseDensities();
  void chooseGrid();
  void chooseOutput();
  void chooseResultGrid();
  // The output paths follow the boundaries path and the density type (the result grid's only
  // while it has the derived form).
  void deriveOutputPath();
  // Ice and water are switches of their own only below the bottom of the water; every switch the
  // run would not look at is greyed.
  void applyUpperBoundary();
  // Calc starts a run; while one runs, the same button cancels it.
  void startOrCancelRun();
  void saveMap();

 protected:
  // Closing during a run asks first; then the run is cancelled and the window closes once the
  // run has stopped.
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<QString> chooseFile(const OpenFileRequest& request, const QString& current);
  // An input changed: the results, the bar and the map's claim to them belong to the old inputs.
  void clearResults();
  void clearResultBoxes();
  // Greys the layer switches that change nothing with the chosen type, upper boundary and column
  // (the core's SwitchesLookedAt), each with a tooltip that says why.
  void greyIdleSwitches();
  std::array<QCheckBox*, crustdens::kLayerCount> layerSwitches() const;
  void startRun();
  bool chooseCells(crustdens::RunRequest& request, bool fromModel, bool resultGrid);
  void setRunning(bool running);
  void showProgress(int perMille);
  void showMessage(const QString& text);
  void showFailure(const QString& text);
  void finishRun(const crustdens::RunReport& report);
  void showWarnings();
  void showRunMap(const crustdens::RunReport& report);
  void writeResultGrid();

  std::unique_ptr<Ui::MainWindow> ui_;
  QButtonGroup* densityType_ = nullptr;
  QButtonGroup* upperBoundary_ = nullptr;
  QButtonGroup* column_ = nullptr;
  std::shared_ptr<FileChooser> chooser_;
  std::shared_ptr<MessagePresenter> presenter_;
  RunEngineFunction engine_;
  // The cells of the run in progress, for the map and the result grid (when one is asked for);
  // its worker writes here, so they are declared before (and destroyed after) the session that
  // joins that worker.
  std::unique_ptr<crustdens::MapCollector> collector_;
  std::unique_ptr<ResultGridFile> gridFile_;
  RunSession session_;
  crustdens::DensityType runType_ = crustdens::DensityType::Topo;
  // The layers the run being made counts, shown once it completes.
  QString runLayers_;
  // Said before the closing message of the run in progress.
  QStringList runWarnings_;
  // What the result grid path was last derived from: a path that still has that derived form
  // is the window's and follows; any other is the user's.
  QString derivedFromBoundaries_;
  crustdens::DensityType derivedFromType_ = crustdens::DensityType::Topo;
  // Since the start of the run in progress: Calc turns into Cancel under the pointer, and the
  // rest of the click that started the run must not press it.
  QElapsedTimer sinceRunStart_;
  bool closeAfterRun_ = false;
  bool centred_ = false;
};

}  // namespace crustdens::app
