// The main window's handlers. The run itself belongs to the engine; the window only turns its
// controls into a request, keeps itself locked while the worker runs, and shows what comes back:
// the results, and the map of the cells the run wrote (and their grid file, when asked for).
#include "app/MainWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cstdint>

#include "app/CellSizeBox.h"
#include "app/MapView.h"
#include "app/ResultText.h"
#include "app/RunPreflight.h"
#include "app/SwitchWording.h"
#include "density/CellChoice.h"
#include "density/CountedLayers.h"
#include "geometry/CellGeometry.h"
#include "map/DensityMap.h"
#include "output/OutputPath.h"
#include "output/WrittenCells.h"
#include "ui_MainWindow.h"

namespace crustdens::app {

namespace {

// Every dialog offers all files beside its own patterns: models and results come under any name.
const OpenFileRequest kBoundariesDialog{QStringLiteral("Open input boundaries (LON, LAT, bnd, ...)"),
                                        QStringLiteral("Data (*.dat);;All files (*)"), QStringLiteral("dat")};
const OpenFileRequest kDensitiesDialog{QStringLiteral("Open input densities (LON, LAT, bnd, ...)"),
                                       QStringLiteral("Data (*.dat);;All files (*)"), QStringLiteral("dat")};
// Every grid a run reads is recognised by its content; the patterns only list the usual names.
const OpenFileRequest kGridDialog{
    QStringLiteral("Open upper boundary (Etopo1 grid)"),
    QStringLiteral("Grids (*.grd *.asc *.nc *.cdf *.tif *.tiff *.vrt);;All files (*)"),
    QStringLiteral("grd")};
const SaveFileRequest kOutputDialog{QStringLiteral("Save output data file"),
                                    QStringLiteral("Data (*.dat);;All files (*)"), QStringLiteral("dat")};
const SaveFileRequest kMapDialog{
    QStringLiteral("Save density map"),
    QStringLiteral("PNG image (*.png);;JPEG image (*.jpg *.jpeg);;All files (*)"), QStringLiteral("png")};
const SaveFileRequest kResultGridDialog{
    QStringLiteral("Save result grid"),
    QStringLiteral("netCDF grid (*.nc);;GeoTIFF (*.tif *.tiff);;Surfer 7 grid (*.grd);;All files (*)"),
    QStringLiteral("nc")};

// File names go to the engine in the file system's own encoding.
std::string FileName(const QString& text) { return QFile::encodeName(text).toStdString(); }

// The result grid's path follows the output path: the same name with the grid's extension (the
// one it has, else ".nc"), so that a crust run does not replace a topo run's grid.
QString DeriveResultGridPath(const QString& boundaries, crustdens::DensityType type, const QString& current) {
  const QString extension = QFileInfo(current).suffix();
  const QString dotted = QStringLiteral(".") + (extension.isEmpty() ? QStringLiteral("nc") : extension);
  const std::string suffix = crustdens::ChangeFileExt(crustdens::OutputSuffix(type), dotted.toStdString());
  return QString::fromStdString(crustdens::ChangeFileExt(boundaries.toStdString(), suffix));
}

// The layers a run counts, as the box under "Layers counted" shows them.
QString LayerListText(const crustdens::LayerFlags& layers) {
  QStringList names;
  for (const std::string& name : crustdens::LayerNameList(layers)) names << QString::fromStdString(name);
  return names.isEmpty() ? QStringLiteral("none") : names.join(", ");
}

// The folder of a path box's current path, where its dialog starts; empty (the working folder)
// while the box is empty or names a folder that does not exist.
QString FolderOf(const QString& path) {
  if (path.isEmpty()) return {};
  const QFileInfo folder(QFileInfo(path).absolutePath());
  return folder.isDir() ? folder.absoluteFilePath() : QString();
}

// Asked when the window is closed during a run.
constexpr const char* kCloseDuringRunQuestion =
    "A density run is in progress. Cancel it and exit? Its output files stay as they were before the run.";

// The width a line edit needs to show the whole text: the text with Qt's margins (2 pixels a
// side), the box's text margins and its frame, as QLineEdit sizes itself.
int WidthForText(const QLineEdit& box, const QString& text) {
  QStyleOptionFrame option;
  option.initFrom(&box);
  option.lineWidth = box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box);
  const QMargins margins = box.textMargins();
  const QSize contents(box.fontMetrics().horizontalAdvance(text) + 2 * 2 + margins.left() + margins.right(),
                       box.fontMetrics().height());
  return box.style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, &box).width();
}

// The height kept at least for the window's frame and title bar when the window opens.
constexpr int kTitleBarRoom = 40;

template <typename Request>
Request StartingAt(Request request, const QString& currentPath) {
  request.folder = FolderOf(currentPath);
  return request;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::MainWindow>()),
      chooser_(std::make_shared<DialogFileChooser>()),
      presenter_(std::make_shared<MessageBoxPresenter>()),
      engine_(&crustdens::RunDensity) {
  ui_->setupUi(this);

  // The radio groups report their selection by item index, as the run's options expect.
  densityType_ = new QButtonGroup(this);
  densityType_->addButton(ui_->rb_topo, static_cast<int>(crustdens::DensityType::Topo));
  densityType_->addButton(ui_->rb_crust, static_cast<int>(crustdens::DensityType::Crust));
  upperBoundary_ = new QButtonGroup(this);
  upperBoundary_->addButton(ui_->rb_etopo, static_cast<int>(crustdens::UpperBoundary::ElevationGrid));
  upperBoundary_->addButton(ui_->rb_bottomwater, static_cast<int>(crustdens::UpperBoundary::BottomWater));
  column_ = new QButtonGroup(this);
  column_->addButton(ui_->rb_column_model, static_cast<int>(crustdens::ColumnTop::Model));
  column_->addButton(ui_->rb_column_surface, static_cast<int>(crustdens::ColumnTop::Surface));
  // Only a real change of selection counts: re-clicking the selected item toggles nothing.
  connect(densityType_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (!checked) return;
    deriveOutputPath();
    greyIdleSwitches();
    clearResults();
  });
  for (QButtonGroup* group : {upperBoundary_, column_}) {
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
      if (!checked) return;
      applyUpperBoundary();
      clearResults();
    });
  }
  // A typed boundaries path derives the output paths as a chosen one does.
  connect(ui_->txt_bnd, &QLineEdit::textChanged, this, &MainWindow::deriveOutputPath);
  for (QLineEdit* input : {ui_->txt_bnd, ui_->txt_dens, ui_->txt_etopo}) {
    connect(input, &QLineEdit::textChanged, this, &MainWindow::clearResults);
  }
  for (QCheckBox* layer : ui_->pnl_inputs->findChildren<QCheckBox*>()) {
    connect(layer, &QCheckBox::toggled, this, &MainWindow::clearResults);
  }
  // Empty: the model's own cell size; the common sizes to choose, any other to type.
  ui_->cmb_cellsize->setCurrentIndex(-1);
  // No completion: a typed "1" must not become "1/60".
  ui_->cmb_cellsize->setCompleter(nullptr);
  ui_->cmb_cellsize->lineEdit()->setPlaceholderText(ModelCellSizeHint(std::nullopt));
  connect(ui_->cmb_cellsize, &QComboBox::editTextChanged, this, &MainWindow::clearResults);

  connect(ui_->btn_bnd, &QAbstractButton::clicked, this, &MainWindow::chooseBoundaries);
  connect(ui_->btn_dens, &QAbstractButton::clicked, this, &MainWindow::chooseDensities);
  connect(ui_->btn_etopo, &QAbstractButton::clicked, this, &MainWindow::chooseGrid);
  connect(ui_->btn_out, &QAbstractButton::clicked, this, &MainWindow::chooseOutput);
  connect(ui_->btn_gridout, &QAbstractButton::clicked, this, &MainWindow::chooseResultGrid);
  connect(ui_->btn_calc, &QAbstractButton::clicked, this, &MainWindow::startOrCancelRun);
  ui_->btn_calc->installEventFilter(this);
  connect(ui_->btn_exit, &QAbstractButton::clicked, this, &QWidget::close);
  connect(ui_->btn_savemap, &QAbstractButton::clicked, this, &MainWindow::saveMap);

  connect(&session_, &RunSession::messageRequested, this, &MainWindow::showMessage);
  connect(&session_, &RunSession::progressChanged, this, &MainWindow::showProgress);
  connect(&session_, &RunSession::failed, this, &MainWindow::showFailure);
  connect(&session_, &RunSession::finished, this, &MainWindow::finishRun);
  applyUpperBoundary();
  // Wide enough for the longest list a run can count, all nine layers.
  crustdens::LayerFlags all{};
  all.fill(true);
  ui_->txt_layers->setMinimumWidth(WidthForText(*ui_->txt_layers, LayerListText(all)));
}

MainWindow::~MainWindow() = default;

void MainWindow::setFileChooser(std::shared_ptr<FileChooser> chooser) { chooser_ = std::move(chooser); }

void MainWindow::setMessagePresenter(std::shared_ptr<MessagePresenter> presenter) {
  presenter_ = std::move(presenter);
}

void MainWindow::setRunEngine(RunEngineFunction engine) { engine_ = std::move(engine); }

bool MainWindow::runInProgress() const { return session_.running(); }

crustdens::RunOptions MainWindow::currentOptions() const {
  crustdens::RunOptions options;
  options.densityType = static_cast<crustdens::DensityType>(densityType_->checkedId());
  options.upperBoundary = static_cast<crustdens::UpperBoundary>(upperBoundary_->checkedId());
  // Greyed with the model's bottom of the water, the column choice is not the run's.
  if (ui_->rb_column_surface->isEnabled())
    options.column = static_cast<crustdens::ColumnTop>(column_->checkedId());
  const std::array<QCheckBox*, crustdens::kLayerCount> switches = layerSwitches();
  for (int k = 0; k < crustdens::kLayerCount; ++k) options.include[k] = switches[k]->isChecked();
  // A size that does not tile the globe is refused when the run starts; the model's own is read then.
  options.cells = ReadCellSizeText(ui_->cmb_cellsize->currentText(), QLocale::system().decimalPoint().front())
                      .cells.value_or(crustdens::CellGrid{});
  return options;
}

crustdens::RunRequest MainWindow::currentRequest() const {
  crustdens::RunRequest request;
  request.boundariesPath = FileName(ui_->txt_bnd->text());
  request.densitiesPath = FileName(ui_->txt_dens->text());
  request.gridPath = FileName(ui_->txt_etopo->text());
  request.outputPath = FileName(ui_->txt_out->text());
  request.options = currentOptions();
  // A region that does not parse is refused when the run starts; empty: every cell.
  if (const QString region = ui_->txt_region->text().trimmed(); !region.isEmpty())
    request.region = crustdens::ParseRegion(region.toStdString()).region.value_or(crustdens::RunRegion{});
  request.decimalSeparator = InputDecimalSeparator(QLocale::system());
  request.decimalSeparatorOrigin = "the system's locale";
  request.threads = 0;
  return request;
}

std::optional<QString> MainWindow::chooseFile(const OpenFileRequest& request, const QString& current) {
  return chooser_->chooseExistingFile(this, StartingAt(request, current));
}

void MainWindow::chooseBoundaries() {
  if (const auto path = chooseFile(kBoundariesDialog, ui_->txt_bnd->text())) {
    ui_->txt_bnd->setText(*path);
    deriveOutputPath();  // also when the same file is chosen again
  }
}

void MainWindow::chooseDensities() {
  if (const auto path = chooseFile(kDensitiesDialog, ui_->txt_dens->text())) ui_->txt_dens->setText(*path);
}

void MainWindow::chooseGrid() {
  if (const auto path = chooseFile(kGridDialog, ui_->txt_etopo->text())) ui_->txt_etopo->setText(*path);
}

void MainWindow::chooseOutput() {
  if (const auto path = chooser_->chooseSaveFile(this, StartingAt(kOutputDialog, ui_->txt_out->text()))) {
    ui_->txt_out->setText(*path);
  }
}

void MainWindow::chooseResultGrid() {
  const SaveFileRequest request = StartingAt(kResultGridDialog, ui_->txt_gridout->text());
  if (const auto path = chooser_->chooseSaveFile(this, request)) ui_->txt_gridout->setText(*path);
}

void MainWindow::deriveOutputPath() {
  const QString boundaries = ui_->txt_bnd->text();
  const crustdens::DensityType type = currentOptions().densityType;
  ui_->txt_out->setText(QString::fromStdString(crustdens::DeriveOutputPath(boundaries.toStdString(), type)));
  // An empty result grid box means no grid, and stays empty; a path the user gave stays too.
  const QString grid = ui_->txt_gridout->text();
  if (!grid.isEmpty() && grid == DeriveResultGridPath(derivedFromBoundaries_, derivedFromType_, grid)) {
    ui_->txt_gridout->setText(DeriveResultGridPath(boundaries, type, grid));
  }
  derivedFromBoundaries_ = boundaries;
  derivedFromType_ = type;
}

void MainWindow::clearResults() {
  clearResultBoxes();
  ui_->pb_run->setRange(0, 1000);
  ui_->pb_run->setValue(0);
  // The map stays (it can still be saved), but no longer as the map of what the window shows.
  if (ui_->lbl_map->hasMap()) ui_->pnl_map->setTitle(tr("Density map of earlier inputs"));
}

void MainWindow::applyUpperBoundary() {
  const bool water = upperBoundary_->checkedId() == static_cast<int>(crustdens::UpperBoundary::BottomWater);
  // The column choice is the grid's: without it the column is the model's.
  ui_->rb_column_model->setEnabled(!water);
  ui_->rb_column_surface->setEnabled(!water);
  if (!water) {
    // The grid surface replaces the water, and the ice too unless it is the top of every layer:
    // what it replaces may not stay switched on.
    if (!crustdens::SurfaceColumn(currentOptions())) ui_->chb_ice->setChecked(false);
    ui_->chb_water->setChecked(false);
  }
  greyIdleSwitches();
}

void MainWindow::greyIdleSwitches() {
  const crustdens::RunOptions options = currentOptions();
  const crustdens::LayerFlags lookedAt = crustdens::SwitchesLookedAt(options);
  const QString why = IdleSwitchToolTip(crustdens::WhySwitchesIdle(options));
  const std::array<QCheckBox*, crustdens::kLayerCount> switches = layerSwitches();
  for (int k = 0; k < crustdens::kLayerCount; ++k) {
    switches[k]->setEnabled(lookedAt[k]);
    switches[k]->setToolTip(lookedAt[k] ? QString() : why);
  }
}

std::array<QCheckBox*, crustdens::kLayerCount> MainWindow::layerSwitches() const {
  return {ui_->chb_water,   ui_->chb_ice,      ui_->chb_upsed,    ui_->chb_midsed,   ui_->chb_lowsed,
          ui_->chb_upcrust, ui_->chb_midcrust, ui_->chb_lowcrust, ui_->chb_undermoho};
}

void MainWindow::clearResultBoxes() {
  for (QLineEdit* box :
       {ui_->txt_density, ui_->txt_average, ui_->txt_cells, ui_->txt_volume, ui_->txt_layers})
    box->clear();
}

void MainWindow::startOrCancelRun() {
  if (session_.running()) {
    session_.cancel();
    ui_->btn_calc->setEnabled(false);
    return;
  }
  startRun();
}

void MainWindow::saveMap() {
  if (session_.running() || !ui_->lbl_map->hasMap()) return;
  // Beside the output, not in the last folder browsed (often one of read-only input files).
  const std::optional<QString> path =
      chooser_->chooseSaveFile(this, StartingAt(kMapDialog, ui_->txt_out->text()));
  if (!path) return;
  std::string error;
  if (!crustdens::SaveMapImage(FileName(*path), ui_->lbl_map->map(), error)) {
    presenter_->showMessage(this, QString::fromStdString(error));
  }
}

void MainWindow::startRun() {
  const CellSizeText cellSize =
      ReadCellSizeText(ui_->cmb_cellsize->currentText(), QLocale::system().decimalPoint().front());
  if (!cellSize.fromModel && !cellSize.cells) {
    presenter_->showMessage(this, QStringLiteral("Cell size (degrees) ") +
                                      QString::fromStdString(crustdens::CellGrid::SizeRule()));
    return;
  }
  if (const QString region = ui_->txt_region->text().trimmed(); !region.isEmpty()) {
    if (const crustdens::ParsedRegion parsed = crustdens::ParseRegion(region.toStdString()); !parsed.region) {
      presenter_->showMessage(
          this, QStringLiteral("Region (W/E/S/N) %1: %2").arg(region, QString::fromStdString(parsed.why)));
      return;
    }
  }
  crustdens::RunRequest request = currentRequest();
  // Refused at once, as the run would refuse it: the window never looks busy for a run that
  // cannot start.
  if (const auto missing = MissingPathMessage(request)) {
    presenter_->showMessage(this, *missing);
    return;
  }
  const std::string gridPath = FileName(ui_->txt_gridout->text());
  // Refused before anything is opened: the grid would replace a file the run needs or writes,
  // or could not be written at all.
  if (!gridPath.empty()) {
    if (const auto problem = ResultGridTargetProblem(gridPath, request)) {
      presenter_->showMessage(this, QFile::decodeName(problem->c_str()));
      return;
    }
  }
  if (!chooseCells(request, cellSize.fromModel, !gridPath.empty())) return;
  EarthRadius = crustdens::kEarthRadius;
  runType_ = request.options.densityType;
  runLayers_ = LayerListText(crustdens::CountedLayers(request.options));
  runWarnings_ = UnusedOptionWarnings(request);
  // Results of an earlier run must not stand beside a run they do not belong to.
  clearResultBoxes();
  // The collectors are filled on the worker thread, one cell at a time and without a lock; the
  // window reads them only after the run has returned (finishRun).
  collector_ = std::make_unique<crustdens::MapCollector>(runType_, request.options.cells);
  gridFile_ = gridPath.empty() ? nullptr : std::make_unique<ResultGridFile>(gridPath, request);
  auto engine = [inner = engine_, cellWritten = collector_->Callback(), gridFile = gridFile_.get()](
                    const crustdens::RunRequest& runRequest, const crustdens::RunCallbacks& callbacks) {
    crustdens::RunCallbacks withMap = callbacks;
    withMap.cellWritten = cellWritten;
    if (gridFile) gridFile->Attach(withMap);
    return inner(runRequest, withMap);
  };
  setRunning(true);
  sinceRunStart_.start();
  session_.start(std::move(engine), request);
}

// The model's own size read from its centres (shown in the empty box), and a size the centres do
// not fit refused before anything is written: a typed size always, since the window draws the
// cells' map; the model's own (1 degree where its centres give none) when a result grid is asked.
bool MainWindow::chooseCells(crustdens::RunRequest& request, bool fromModel, bool resultGrid) {
  QString refusal;
  const crustdens::MessageSink sink = [&refusal](std::string_view text) {
    refusal = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  };
  if (!crustdens::ChooseRunCells(request, {}, {fromModel, !fromModel || resultGrid}, sink)) {
    presenter_->showMessage(this, refusal);
    return false;
  }
  if (fromModel)
    ui_->cmb_cellsize->lineEdit()->setPlaceholderText(ModelCellSizeHint(request.options.cells.Size()));
  return true;
}

void MainWindow::setRunning(bool running) {
  // Disabling the panel keeps each switch's own enabled state (ice and water may be greyed by
  // the upper-boundary choice) for when the panel is enabled again.
  ui_->pnl_inputs->setEnabled(!running);
  ui_->btn_calc->setText(running ? tr("&Cancel") : tr("&Calc"));
  ui_->btn_calc->setEnabled(true);
  ui_->btn_savemap->setEnabled(!running && ui_->lbl_map->hasMap());
  if (running) {
    ui_->pb_run->setRange(0, 1000);
    ui_->pb_run->setValue(0);
  }
}

void MainWindow::showProgress(int perMille) {
  ui_->pb_run->setRange(0, 1000);
  ui_->pb_run->setValue(perMille);
}

void MainWindow::showMessage(const QString& text) { presenter_->showMessage(this, text); }

void MainWindow::showFailure(const QString& text) { presenter_->showException(this, text); }

void MainWindow::finishRun(const crustdens::RunReport& report) {
  ui_->pb_run->setRange(0, 1000);
  if (closeAfterRun_) {
    closeAfterRun_ = false;
    setRunning(false);
    emit runFinished();
    close();
    return;
  }
  // The run is over: Calc is Calc again before anything about the run is said.
  setRunning(false);
  if (report.outcome == crustdens::RunOutcome::Completed) {
    const QLocale locale = QLocale::system();
    ui_->txt_density->setText(FormatResult(report.weightedDensity, locale));
    // Empty in a crust run, which has no plain average: "n/a" as for any undefined value.
    ui_->txt_average->setText(FormatResult(report.averageDensity, locale));
    ui_->txt_cells->setText(QString::number(report.cellsWritten));  // no digit grouping, as the input
    ui_->txt_volume->setText(FormatResult(report.totals.totalVolume, locale));
    ui_->txt_layers->setText(runLayers_);
    ui_->txt_layers->setCursorPosition(0);  // the list from its start, should the box be narrow
    showRunMap(report);
    ui_->btn_savemap->setEnabled(ui_->lbl_map->hasMap());
    writeResultGrid();
    ui_->pb_run->setValue(1000);
    showWarnings();
    presenter_->showMessage(this, QString::fromUtf8(crustdens::messages::kRunCompleted));
  } else if (report.outcome == crustdens::RunOutcome::Cancelled) {
    // The bar stays where the run stopped.
    showWarnings();
    presenter_->showMessage(this, CancelledRunText(report.cellsWritten));
  }
  // A run that did not complete keeps the previous map and writes no grid: a map or grid of
  // part of the cells would pass for the whole.
  collector_.reset();
  gridFile_.reset();
  emit runFinished();
}

void MainWindow::showWarnings() {
  for (const QString& warning : runWarnings_) presenter_->showMessage(this, warning);
}

void MainWindow::showRunMap(const crustdens::RunReport& report) {
  if (const std::uint64_t offGlobe = collector_->offGlobe(); offGlobe > 0) {
    const char* what = gridFile_ ? "map and the result grid" : "map";
    presenter_->showMessage(this, QString::fromStdString(crustdens::OffGlobeText(offGlobe, what)));
  }
  ui_->pnl_map->setTitle(tr("Density map"));
  std::string error;
  const QImage map = crustdens::RenderDensityMap(collector_->Take(report), {}, &error);
  if (map.isNull()) {
    // The old map belongs to another run than the results now shown, so it goes too.
    ui_->lbl_map->showText(tr("No map of this run: %1").arg(QString::fromStdString(error)));
    return;
  }
  ui_->lbl_map->showMap(map);
}

void MainWindow::writeResultGrid() {
  if (!gridFile_) return;
  // A failure leaves the results and the map of the run in place: only the grid is missing.
  gridFile_->Write([this](std::string_view text) {
    presenter_->showMessage(this, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  });
}

// One click on Calc is one command. The second half of a double click (or of a click that the
// window system delivers twice) would otherwise press the button again, now Cancel, and stop the
// run it just started; so would a held Enter key repeating. Such presses are dropped: a double
// click always, other presses within the double-click interval after a run started.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->btn_calc) {
    switch (event->type()) {
      case QEvent::MouseButtonDblClick:
        return true;
      case QEvent::MouseButtonPress:
        return session_.running() && !sinceRunStart_.hasExpired(QApplication::doubleClickInterval());
      case QEvent::KeyPress:
        return static_cast<QKeyEvent*>(event)->isAutoRepeat();
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!session_.running()) {
    event->accept();
    return;
  }
  if (closeAfterRun_) {  // already asked, and the run is being cancelled
    event->ignore();
    return;
  }
  const bool cancel = presenter_->askToConfirm(this, QString::fromLatin1(kCloseDuringRunQuestion),
                                               tr("Cancel the run and exit"), tr("Go on with the run"));
  // The run may have ended while the question was on screen.
  if (cancel && !session_.running()) {
    event->accept();
    return;
  }
  event->ignore();
  if (!cancel) return;
  // The worker must be gone before the window is: cancel now, close when it has ended.
  closeAfterRun_ = true;
  session_.cancel();
  ui_->btn_calc->setEnabled(false);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_ || event->spontaneous()) return;
  centred_ = true;
  if (const QScreen* shown = screen()) {
    // Qt opens a window at most two thirds of the screen wide; the map panel beside the
    // controls should get its full width wherever the screen has room for it.
    // Before the window system has framed the window its frame may be unknown: room for a title
    // bar is kept, or on a small screen the buttons at the bottom would end up below its edge.
    const QSize frameExtra = (frameGeometry().size() - size()).expandedTo(QSize(0, kTitleBarRoom));
    resize(sizeHint().boundedTo(shown->availableGeometry().size() - frameExtra));
    QRect frame = frameGeometry();
    frame.moveCenter(shown->availableGeometry().center());
    move(frame.topLeft());
  }
}

}  // namespace crustdens::app
