// The warnings a run gives for options it will not use, through a stand-in engine that completes
// (or is cancelled) at once: the layer switches changed from their defaults that have no effect
// with the chosen type and upper boundary, and a grid given with the bottom of the water as
// upper boundary. Each is said once, after the run, right before its closing message, in the
// window's words. The switches are changed in a crust run below the bottom of the water, where
// every one counts, and the type and upper boundary chosen after: a switch the run does not look
// at is greyed.
#include <QtTest/QtTest>

#include "AppTestSupport.h"
#include "app/ResultText.h"
#include "density/RunEngine.h"

using namespace crustdens;
using namespace crustdens::app::testing;

namespace {

const QString kTopoGridWhy = QStringLiteral(
    "a topo density run on the Etopo1 grid counts all of the relief above sea level, whatever the layer "
    "switches say.");
const QString kTopoWaterWhy = QStringLiteral(
    "a topo density run counts UP_SED to UP_CRUST wherever they lie above sea level; of the layer switches "
    "only ICE counts.");
const QString kGridNotUsed = QStringLiteral(
    "Warning: the grid /m/etopo.grd is not used: with \"Bottom water (CRUST1)\" chosen, the model's bottom "
    "of the water is the upper boundary.");

}  // namespace

class WindowWarningsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<crustdens::app::MainWindow> form_;
  std::shared_ptr<QueuedChooser> chooser_;
  std::shared_ptr<RecordingPresenter> presenter_;
  RunOutcome outcome_ = RunOutcome::Completed;
  int runs_ = 0;

 private slots:
  void init() {
    form_ = ShowTestWindow(chooser_, presenter_);
    outcome_ = RunOutcome::Completed;
    runs_ = 0;
    form_->setRunEngine([this](const RunRequest&, const RunCallbacks&) {
      ++runs_;
      RunReport report;
      report.outcome = outcome_;
      return report;
    });
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    Edit(*form_, "txt_bnd")->setText("/m/b.dat");
    Edit(*form_, "txt_dens")->setText("/m/rho.dat");
  }

  void cleanup() { form_.reset(); }

  void warningsBeforeTheClosingMessage_data() {
    QTest::addColumn<bool>("crust");
    QTest::addColumn<bool>("bottomWater");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QStringList>("pressed");  // switches clicked, in this order
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("defaults") << false << false << "/m/etopo.grd" << QStringList{} << QStringList{};
    QTest::newRow("topo, grid: upper crust unticked")
        << false << false << "/m/etopo.grd" << QStringList{"chb_upcrust"}
        << QStringList{"Warning: the UP_CRUST switch changes nothing in this run: " + kTopoGridWhy};
    QTest::newRow("topo, grid: unticked and ticked again")
        << false << false << "/m/etopo.grd" << QStringList{"chb_upcrust", "chb_upcrust"} << QStringList{};
    QTest::newRow("topo, grid: water and ice ticked, then cleared by the grid")
        << false << false << "/m/etopo.grd" << QStringList{"chb_water", "chb_ice"} << QStringList{};
    QTest::newRow("topo, water: three switches, and a grid given")
        << false << true << "/m/etopo.grd" << QStringList{"chb_lowcrust", "chb_water", "chb_upsed"}
        << QStringList{
               kGridNotUsed,
               "Warning: the switches WATER, UP_SED, LOW_CRUST change nothing in this run: " + kTopoWaterWhy};
    QTest::newRow("topo, water: ice counts")
        << false << true << "" << QStringList{"chb_ice"} << QStringList{};
    QTest::newRow("crust, grid: every switch left counts")
        << true << false << "/m/etopo.grd" << QStringList{"chb_upsed", "chb_undermoho"} << QStringList{};
    QTest::newRow("crust, water: water and ice count, the grid is not used")
        << true << true << "/m/etopo.grd" << QStringList{"chb_water", "chb_ice", "chb_midcrust"}
        << QStringList{kGridNotUsed};
  }

  void warningsBeforeTheClosingMessage() {
    QFETCH(bool, crust);
    QFETCH(bool, bottomWater);
    QFETCH(QString, grid);
    QFETCH(QStringList, pressed);
    QFETCH(QStringList, warnings);
    Press(*form_, "rb_crust");
    Press(*form_, "rb_bottomwater");
    for (const QString& name : pressed) {
      QVERIFY2(Button(*form_, name)->isEnabled(), qPrintable(name));
      Press(*form_, name);
    }
    if (!crust) Press(*form_, "rb_topo");
    if (!bottomWater) Press(*form_, "rb_etopo");
    Edit(*form_, "txt_etopo")->setText(grid);

    QVERIFY(RunCalc(*form_));

    QCOMPARE(runs_, 1);
    QCOMPARE(presenter_->messages, warnings + QStringList{messages::kRunCompleted});
  }

  // A cancelled run says them before "Run cancelled after N cells"; each run says them again.
  void cancelledRunWarnsToo() {
    Press(*form_, "rb_crust");
    Press(*form_, "chb_upcrust");
    Press(*form_, "rb_topo");
    Edit(*form_, "txt_etopo")->setText("/m/etopo.grd");
    const QString warning = "Warning: the UP_CRUST switch changes nothing in this run: " + kTopoGridWhy;
    outcome_ = RunOutcome::Cancelled;
    QVERIFY(RunCalc(*form_));
    outcome_ = RunOutcome::Completed;
    QVERIFY(RunCalc(*form_));
    QCOMPARE(presenter_->messages,
             (QStringList{warning, app::CancelledRunText(0), warning, messages::kRunCompleted}));
  }
};

QTEST_MAIN(WindowWarningsTest)
#include "WindowWarningsTest.moc"
