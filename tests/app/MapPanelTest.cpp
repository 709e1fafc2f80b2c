// The window's map panel: the hint before the first run, the map of a completed Calc run on the
// fixture in tests/data/app (written cells at their places in the colours of the scale), the map
// kept when a run ends early, and "Save map..." with its dialog, its PNG and its failure message.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <cmath>
#include <vector>

#include "AppTestSupport.h"
#include "app/MapView.h"
#include "density/RunEngine.h"
#include "map/DensityMap.h"
#include "map/MapCollector.h"
#include "map/Viridis.h"

using namespace crustdens;
using namespace crustdens::app;
using namespace crustdens::app::testing;

namespace {

QRgb ViridisEntry(int index) {
  const Rgb8 c = ViridisTable()[static_cast<std::size_t>(index)];
  return qRgb(c.r, c.g, c.b);
}

// The colour at the centre of the 1 x 1 degree cell centred on lon / lat.
QRgb CellColour(const QImage& map, const MapLayout& layout, double lon, double lat) {
  const int x =
      layout.mapArea.left() + static_cast<int>(std::lround((lon - layout.west) * layout.pixelsPerDegree));
  const int y =
      layout.mapArea.top() + static_cast<int>(std::lround((layout.north - lat) * layout.pixelsPerDegree));
  return map.pixel(x, y) | 0xff000000u;
}

}  // namespace

class MapPanelTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<crustdens::app::MainWindow> form_;
  std::shared_ptr<QueuedChooser> chooser_;
  std::shared_ptr<RecordingPresenter> presenter_;
  std::unique_ptr<QTemporaryDir> folder_;

  MapView* view() const { return Control<MapView>(*form_, "lbl_map"); }
  QAbstractButton* saveButton() const { return Button(*form_, "btn_savemap"); }

  QString fixture(const QString& name) {
    const QString path = folder_->filePath(name);
    if (!QFile::copy(QString(CRUSTDENS_TEST_DATA) + "/app/" + name, path))
      qFatal("cannot copy %s", qPrintable(name));
    return path;
  }

  // A topo run with the bottom of the water as upper boundary, densities from the given file.
  void runTopo(const QString& densities) {
    Press(*form_, "rb_bottomwater");
    chooser_->answers = {fixture("model_bnds.dat"), densities};
    Press(*form_, "btn_bnd");
    Press(*form_, "btn_dens");
    QVERIFY(RunCalc(*form_));
  }

  // The map data of the window's current run, made by the engine directly.
  MapData directMapData() {
    RunRequest request = form_->currentRequest();
    request.outputPath = QFile::encodeName(folder_->filePath("direct_out.dat")).toStdString();
    MapCollector collector(request.options.densityType);
    RunCallbacks callbacks;
    callbacks.cellWritten = collector.Callback();
    const RunReport report = RunDensity(request, callbacks);
    if (report.outcome != RunOutcome::Completed) qFatal("the direct run did not complete");
    return collector.Take(report);
  }

 private slots:
  void init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    form_ = ShowTestWindow(chooser_, presenter_);
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    form_.reset();
    folder_.reset();
  }

  void hintBeforeTheFirstRunBesideTheControls() {
    QVERIFY(!view()->hasMap());
    QVERIFY(view()->pixmap().isNull());
    QVERIFY(!view()->text().isEmpty());
    QCOMPARE(saveButton()->text(), QString("Save map..."));
    QVERIFY(saveButton()->isVisible());
    QVERIFY(!saveButton()->isEnabled());
    // The panel covers none of the window's own controls.
    const QWidget* panel = Control<QWidget>(*form_, "pnl_map");
    const QRect panelFrame(panel->mapTo(form_.get(), QPoint(0, 0)), panel->size());
    QVERIFY(form_->rect().contains(panelFrame));
    for (const QString& name :
         kInputControls + QStringList{"Label1", "Label2", "Label4", "Label20", "Label_gridout", "Label3",
                                      "Label5", "txt_density", "txt_average", "pb_run", "btn_calc",
                                      "btn_exit"}) {
      const QWidget* control = Control<QWidget>(*form_, name);
      const QRect frame(control->mapTo(form_.get(), QPoint(0, 0)), control->size());
      QVERIFY2(control->isVisible() && !frame.intersects(panelFrame), qPrintable(name));
    }
  }

  void completedRunShowsItsMap() {
    std::vector<bool> saveEnabledAtMessage;
    presenter_->onMessage = [&](const QString&) {
      saveEnabledAtMessage.push_back(saveButton()->isEnabled());
    };
    runTopo(fixture("model_rho.dat"));
    QCOMPARE(presenter_->messages, (QStringList{HeaderSkipped(folder_->path()), messages::kRunCompleted}));
    // The lines skipped are said as the run ends; at the closing message its map is shown.
    QCOMPARE(saveEnabledAtMessage, (std::vector<bool>{false, true}));
    QVERIFY(saveButton()->isEnabled());

    QVERIFY(view()->hasMap());
    const QImage& map = view()->map();
    const MapData direct = directMapData();
    QCOMPARE(direct.cells.size(), std::size_t{2});
    std::string error;
    const std::optional<MapLayout> layout = LayoutDensityMap(direct, {}, error);
    QVERIFY(layout.has_value());
    QCOMPARE(map.size(), layout->imageSize);
    // Of the two land cells, 12.5 / -30.5 is the denser (its crust under the sediments): the
    // top of the scale; 10.5 / 45.5 the bottom. The sea cell between is not written.
    QCOMPARE(CellColour(map, *layout, 12.5, -30.5), ViridisEntry(kViridisSize - 1));
    QCOMPARE(CellColour(map, *layout, 10.5, 45.5), ViridisEntry(0));
    QCOMPARE(CellColour(map, *layout, 11.5, 45.5), kMapNotWrittenColour);
    QCOMPARE(map.convertToFormat(QImage::Format_RGB32),
             RenderDensityMap(direct).convertToFormat(QImage::Format_RGB32));

    // On screen: scaled into the panel, the aspect ratio kept.
    const QPixmap shown = view()->pixmap();
    QVERIFY(!shown.isNull());
    QVERIFY(view()->contentsRect().size().expandedTo(shown.size()) == view()->contentsRect().size());
    QVERIFY(shown.width() == view()->contentsRect().width() ||
            shown.height() == view()->contentsRect().height() || shown.size() == map.size());
    const double ratio = double(map.width()) / map.height();
    QVERIFY2(std::abs(shown.width() - ratio * shown.height()) <= 1.0 + ratio,
             qPrintable(QString::number(ratio)));
  }

  void runThatEndsEarlyKeepsThePreviousMap() {
    runTopo(fixture("model_rho.dat"));
    const QImage before = view()->map();
    QVERIFY(!before.isNull());
    std::vector<bool> saveEnabledAtMessage;
    presenter_->onMessage = [&](const QString&) {
      saveEnabledAtMessage.push_back(saveButton()->isEnabled());
    };

    chooser_->answers = {fixture("model_rho_shifted.dat")};
    Press(*form_, "btn_dens");
    QVERIFY(RunCalc(*form_));

    QCOMPARE(presenter_->messages.mid(0, 2),
             (QStringList{HeaderSkipped(folder_->path()), messages::kRunCompleted}));
    QCOMPARE(presenter_->messages.size(), 3);
    QVERIFY(presenter_->messages[2].startsWith(QString(messages::kDifferentPosition) + " (line 3): "));
    QCOMPARE(saveEnabledAtMessage, std::vector<bool>{false});  // locked while the run waits
    QCOMPARE(view()->map(), before);
    QVERIFY(saveButton()->isEnabled());
  }

  void saveMapWritesThePng() {
    runTopo(fixture("model_rho.dat"));
    const QString path = folder_->filePath("density map.png");
    chooser_->answers = {std::nullopt, path};  // cancelled first, then confirmed
    Press(*form_, "btn_savemap");
    QVERIFY(!QFile::exists(path));
    Press(*form_, "btn_savemap");

    QCOMPARE(chooser_->saveRequests.size(), std::size_t{2});
    for (const SaveFileRequest& request : chooser_->saveRequests) {
      QCOMPARE(request.nameFilter, QString("PNG image (*.png);;JPEG image (*.jpg *.jpeg);;All files (*)"));
      QCOMPARE(request.defaultSuffix, QString("png"));
      QCOMPARE(request.folder, folder_->path());  // beside the output file
    }
    QCOMPARE(presenter_->messages, (QStringList{HeaderSkipped(folder_->path()), messages::kRunCompleted}));
    QImage saved;
    QVERIFY(saved.load(path, "PNG"));
    QCOMPARE(saved.size(), view()->map().size());
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32),
             view()->map().convertToFormat(QImage::Format_RGB32));
  }

  void saveDialogAsksBeforeReplacing() {
    QFileDialog dialog;
    ConfigureSaveDialog(dialog, {"Save density map", "PNG image (*.png)", "png"});
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
    QCOMPARE(dialog.nameFilters(), QStringList{"PNG image (*.png)"});
    QCOMPARE(dialog.defaultSuffix(), QString("png"));
    QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
  }

  void saveMapFailureShowsTheError() {
    runTopo(fixture("model_rho.dat"));
    const QString path = folder_->filePath("no such folder/map.png");
    chooser_->answers = {path};
    Press(*form_, "btn_savemap");

    QCOMPARE(presenter_->messages.size(), 3);
    const QString message = presenter_->messages[2];
    QVERIFY2(message.startsWith("Cannot write map file ") && message.contains(path), qPrintable(message));
    QVERIFY(!QFile::exists(path));
    QVERIFY(saveButton()->isEnabled());
  }
};

QTEST_MAIN(MapPanelTest)
#include "MapPanelTest.moc"
