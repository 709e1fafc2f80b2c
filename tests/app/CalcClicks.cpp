// Real mouse clicks on Calc: xdotool sends them to an X server (Xvfb), and the window receives
// them through Qt's xcb platform as it would from a user's mouse, double-click detection
// included. However the clicks come (one, a double or triple click, press and release twice),
// they start one run and never cancel it; a click after the double-click interval does cancel
// it, and the window then says after how many cells. Exit clicked during a run asks first: declined,
// the run goes on; confirmed, the window closes once the run has stopped. Skips without an X
// display or xdotool.
#include <QApplication>
#include <QtTest/QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "AppTestSupport.h"
#include "XClicks.h"
#include "app/ResultText.h"
#include "density/RunEngine.h"

using namespace crustdens;
using namespace crustdens::app::testing;

namespace {

// A run that writes a cell every millisecond until it is cancelled (or 60 s have passed, so that
// a cancel that never comes fails the test instead of hanging it).
class SlowEngine {
 public:
  std::atomic<int> runs{0};
  std::atomic<bool> sawCancel{false};
  std::atomic<std::uint64_t> cells{0};

  RunReport operator()(const RunCallbacks& callbacks) {
    ++runs;
    RunReport report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (callbacks.cancel->load()) {
        sawCancel = true;
        report.outcome = RunOutcome::Cancelled;
        report.cellsWritten = cells;
        return report;
      }
      ++cells;
      callbacks.progress(RunPhase::GridPass, static_cast<double>(cells) / 100000.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    report.outcome = RunOutcome::Completed;
    report.cellsWritten = cells;
    return report;
  }
};

}  // namespace

class CalcClicks : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<crustdens::app::MainWindow> form_;
  std::shared_ptr<QueuedChooser> chooser_;
  std::shared_ptr<RecordingPresenter> presenter_;
  std::shared_ptr<SlowEngine> engine_;

  QPoint calcCentre() const {
    const QAbstractButton* calc = Button(*form_, "btn_calc");
    return calc->mapToGlobal(calc->rect().center());
  }

 private slots:
  void initTestCase() {
    if (const char* why = XInputUnavailable()) QSKIP(why);
  }

  void init() {
    form_ = ShowTestWindow(chooser_, presenter_);
    engine_ = std::make_shared<SlowEngine>();
    form_->setRunEngine([engine = engine_](const RunRequest&, const RunCallbacks& callbacks) {
      return (*engine)(callbacks);
    });
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // Every path a run needs (the stand-in engine opens none): Calc is not refused.
    Edit(*form_, "txt_bnd")->setText("/m/b.dat");
    Edit(*form_, "txt_dens")->setText("/m/rho.dat");
    Edit(*form_, "txt_etopo")->setText("/m/etopo.grd");
    const QPoint centre = calcCentre();
    // --sync waits until the pointer has moved, so it must start somewhere else.
    QVERIFY(Xdotool({"mousemove", "0", "0", "mousemove", "--sync", QString::number(centre.x()),
                     QString::number(centre.y())}));
    QTRY_COMPARE(QApplication::widgetAt(centre), static_cast<QWidget*>(Button(*form_, "btn_calc")));
  }

  void cleanup() { form_.reset(); }

  void clicksStartOneRunAndNeverCancelIt_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::newRow("single click") << QStringList{"click", "1"};
    QTest::newRow("double click") << QStringList{"click", "--repeat", "2", "--delay", "80", "1"};
    QTest::newRow("triple click") << QStringList{"click", "--repeat", "3", "--delay", "60", "1"};
    QTest::newRow("press and release twice") << QStringList{
        "mousedown", "1", "sleep", "0.02", "mouseup", "1", "mousedown", "1", "sleep", "0.02", "mouseup", "1"};
  }

  void clicksStartOneRunAndNeverCancelIt() {
    QFETCH(QStringList, clicks);
    QVERIFY(Xdotool(clicks));
    QTRY_VERIFY(form_->runInProgress());
    // Every event of the clicks has arrived well within this time; the run must go on.
    QTest::qWait(QApplication::doubleClickInterval() + 500);
    QVERIFY(form_->runInProgress());
    QVERIFY(!engine_->sawCancel);
    QCOMPARE(engine_->runs.load(), 1);
    QCOMPARE(Button(*form_, "btn_calc")->text(), QString("&Cancel"));
    QVERIFY(presenter_->messages.isEmpty());

    // A click of its own later on is a cancel, and the window says where the run stopped.
    QVERIFY(Xdotool({"click", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(!form_->runInProgress(), 20000);
    QVERIFY(engine_->sawCancel);
    QCOMPARE(presenter_->messages, QStringList{app::CancelledRunText(engine_->cells)});
    const Snapshot after = TakeSnapshot(*form_);
    QCOMPARE(after.calcText, QString("&Calc"));
    QCOMPARE(
        after.progressValue,
        static_cast<int>(
            RunFraction(RunPhase::GridPass, static_cast<double>(engine_->cells) / 100000.0, true) * 1000.0));
    QVERIFY(after.progressValue > 0);
  }

  void exitDuringARunAsksThenClosesOnceTheRunHasStopped() {
    // Not the second half of a double click with the last test's click.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(Xdotool({"click", "1"}));
    QTRY_VERIFY(form_->runInProgress());
    const QAbstractButton* exit = Button(*form_, "btn_exit");
    const QPoint centre = exit->mapToGlobal(exit->rect().center());
    QVERIFY(Xdotool({"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y())}));
    QTRY_COMPARE(QApplication::widgetAt(centre), static_cast<QWidget*>(Button(*form_, "btn_exit")));
    presenter_->answers = {false};
    QVERIFY(Xdotool({"click", "1"}));
    QTRY_COMPARE(presenter_->questions.size(), 1);
    QTest::qWait(200);
    QVERIFY(form_->isVisible());
    QVERIFY(form_->runInProgress());
    QVERIFY(!engine_->sawCancel);

    presenter_->answers = {true};
    QVERIFY(Xdotool({"click", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 20000);
    QCOMPARE(presenter_->questions.size(), 2);
    QVERIFY(engine_->sawCancel);
    QVERIFY(!form_->runInProgress());
    QVERIFY(presenter_->messages.isEmpty());
  }
};

QTEST_MAIN(CalcClicks)
#include "CalcClicks.moc"
