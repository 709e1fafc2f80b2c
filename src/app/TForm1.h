// TForm1: the main window. It gathers the paths and options, keeps the output path in step
// with the boundaries path and the density type, and runs the density engine on a worker
// thread, showing its messages, its progress, its results and the density map of the written
// cells, which it can save as PNG; on request it also writes the cells as a netCDF grid, whose
// path follows the boundaries path and the density type as the output path does.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <memory>

#include "app/FileChooser.h"
#include "app/MessagePresenter.h"
#include "app/ResultGridFile.h"
#include "app/RunSession.h"
#include "density/RunEngine.h"
#include "map/MapCollector.h"

class QButtonGroup;
class QCloseEvent;
class QShowEvent;

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Sphere radius of the last run in metres; 0 until the first run.
  double EarthRadius = 0.0;

  // Collaborators, replaceable so that tests need neither real dialogs nor message boxes.
  void setFileChooser(std::shared_ptr<crustdens::app::FileChooser> chooser);
  void setMessagePresenter(std::shared_ptr<crustdens::app::MessagePresenter> presenter);
  void setRunEngine(crustdens::app::RunEngineFunction engine);

  bool runInProgress() const;
  // The run the window would start now, from its controls.
  crustdens::RunRequest currentRequest() const;
  crustdens::RunOptions currentOptions() const;

 signals:
  // A run has ended and the window is ready for the next.
  void runFinished();

 public slots:
  void btn_bndClick();
  void btn_densClick();
  void btn_etopoClick();
  void btn_outClick();
  void btn_gridoutClick();
  void rg1Click();
  void rg2Click();
  void btn_calcClick();
  void btn_exitClick();
  void btn_savemapClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<QString> chooseFile(const crustdens::app::OpenFileRequest& request);
  void deriveOutputPath();
  void startRun();
  void setRunning(bool running);
  void showProgress(int perMille);
  void showMessage(const QString& text);
  void showFailure(const QString& text);
  void finishRun(const crustdens::RunReport& report);
  void showRunMap(const crustdens::RunReport& report);
  void writeResultGrid();

  std::unique_ptr<Ui::TForm1> ui_;
  QButtonGroup* rg1_ = nullptr;
  QButtonGroup* rg2_ = nullptr;
  std::shared_ptr<crustdens::app::FileChooser> chooser_;
  std::shared_ptr<crustdens::app::MessagePresenter> presenter_;
  crustdens::app::RunEngineFunction engine_;
  // The cells of the run in progress, for the map and the result grid (when one is asked for);
  // its worker writes here, so they are declared before (and destroyed after) the session that
  // joins that worker.
  std::unique_ptr<crustdens::MapCollector> collector_;
  std::unique_ptr<crustdens::app::ResultGridFile> gridFile_;
  crustdens::app::RunSession session_;
  crustdens::DensityType runType_ = crustdens::DensityType::Topo;
  // Since the start of the run in progress: Calc turns into Cancel under the pointer, and the
  // rest of the click that started the run must not press it.
  QElapsedTimer sinceRunStart_;
  bool closeAfterRun_ = false;
  bool centred_ = false;
};
