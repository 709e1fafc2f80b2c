// The window's side of a run with scripted engines in place of the density engine: the worker
// thread, messages shown one at a time while the run waits, progress, Cancel (and the clicks and
// keys that must not cancel), closing during a run, an engine that throws, and what the result
// boxes show for each kind of report.
#include <QCheckBox>
#include <QFile>
#include <QtTest/QtTest>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "AppTestSupport.h"
#include "app/ResultText.h"
#include "density/RunEngine.h"
#include "geometry/CellGeometry.h"

using namespace crustdens;
using namespace crustdens::app;
using namespace crustdens::app::testing;

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// A log the engine writes on the worker thread and the test reads on the UI thread.
class SharedLog {
 public:
  void add(const QString& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
  }
  QStringList entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  QStringList entries_;
};

// Runs until cancelled (or ten seconds, so that a broken cancel fails instead of hanging),
// writing a cell a millisecond.
RunReport RunUntilCancelled(const RunCallbacks& callbacks, std::atomic<bool>& sawCancel) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  double fraction = 0.0;
  std::uint64_t cells = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (callbacks.cancel && callbacks.cancel->load()) {
      sawCancel = true;
      RunReport report;
      report.outcome = RunOutcome::Cancelled;
      report.cellsWritten = cells;
      return report;
    }
    ++cells;
    fraction = std::min(0.99, static_cast<double>(cells) / 1000.0);
    callbacks.progress(RunPhase::GridPass, fraction);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  RunReport report;
  report.outcome = RunOutcome::Completed;
  report.weightedDensity = 9.0;
  return report;
}

}  // namespace

class RunSessionTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<crustdens::app::MainWindow> form_;
  std::shared_ptr<RecordingPresenter> presenter_;

  // Runs until cancelled, counting the runs started.
  void useCountingEngine(std::atomic<int>& runs, std::atomic<bool>& sawCancel) {
    form_->setRunEngine([&runs, &sawCancel](const RunRequest&, const RunCallbacks& callbacks) {
      ++runs;
      return RunUntilCancelled(callbacks, sawCancel);
    });
  }

 private slots:
  void init() {
    form_ = std::make_unique<crustdens::app::MainWindow>();
    presenter_ = std::make_shared<RecordingPresenter>();
    form_->setMessagePresenter(presenter_);
    form_->setFileChooser(std::make_shared<QueuedChooser>());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // Every path a run needs (the stand-in engines open none): Calc is not refused.
    Edit(*form_, "txt_bnd")->setText("/m/b.dat");
    Edit(*form_, "txt_dens")->setText("/m/rho.dat");
    Edit(*form_, "txt_etopo")->setText("/m/etopo.grd");
  }

  void cleanup() { form_.reset(); }

  void messagesShownInOrderWhileTheRunWaits() {
    SharedLog log;
    form_->setRunEngine([&log](const RunRequest&, const RunCallbacks& callbacks) {
      for (int i = 1; i <= 3; ++i) {
        log.add(QString("before %1").arg(i));
        callbacks.messages(QString("message %1").arg(i).toStdString());
        log.add(QString("after %1").arg(i));
      }
      RunReport report;
      report.outcome = RunOutcome::Completed;
      report.weightedDensity = 2.5;
      report.averageDensity = 2.25;
      return report;
    });
    QList<QStringList> logWhenShown;
    presenter_->onMessage = [&](const QString&) { logWhenShown.push_back(log.entries()); };

    QVERIFY(RunCalc(*form_));
    QCOMPARE(presenter_->messages,
             (QStringList{"message 1", "message 2", "message 3", messages::kRunCompleted}));
    QCOMPARE(logWhenShown[0], (QStringList{"before 1"}));
    QCOMPARE(logWhenShown[1], (QStringList{"before 1", "after 1", "before 2"}));
    QCOMPARE(logWhenShown[2], (QStringList{"before 1", "after 1", "before 2", "after 2", "before 3"}));
    QCOMPARE(logWhenShown[3].size(), 6);
    QVERIFY(presenter_->exceptions.isEmpty());
  }

  void controlsLockedDuringTheRunAndRestoredAfter() {
    // Grey ice and water through the upper-boundary choice (in a crust run, which looks at the
    // other switches): the run must give them back greyed.
    Press(*form_, "rb_crust");
    Press(*form_, "rb_bottomwater");
    Press(*form_, "rb_etopo");
    QVERIFY(!Button(*form_, "chb_ice")->isEnabled());
    Edit(*form_, "txt_density")->setText("old");
    form_->setRunEngine([](const RunRequest&, const RunCallbacks& callbacks) {
      callbacks.messages("during");
      RunReport report;
      report.outcome = RunOutcome::Completed;
      report.weightedDensity = 2.5;
      return report;
    });
    std::vector<Snapshot> shown;
    presenter_->onMessage = [&](const QString&) { shown.push_back(TakeSnapshot(*form_)); };

    QVERIFY(RunCalc(*form_));
    QCOMPARE(presenter_->messages, (QStringList{"during", messages::kRunCompleted}));
    QCOMPARE(shown.size(), std::size_t{2});
    const Snapshot& during = shown[0];
    QVERIFY(during.allInputsEnabled(false));
    QCOMPARE(during.calcText, QString("&Cancel"));
    QVERIFY(during.calcEnabled);
    QVERIFY(Button(*form_, "btn_exit")->isEnabled());
    // The closing message comes after the run: Calc is Calc again behind it.
    QCOMPARE(shown[1].calcText, QString("&Calc"));
    QVERIFY(shown[1].calcEnabled);
    QCOMPARE(shown[0].density, QString());       // cleared at the start, results only at the end ...
    QCOMPARE(shown[1].density, QString("2.5"));  // ... and before the closing message
    const Snapshot after = TakeSnapshot(*form_);
    QCOMPARE(after.calcText, QString("&Calc"));
    for (const auto& [name, enabled] : after.enabled) {
      QCOMPARE(enabled, name != "chb_ice" && name != "chb_water");
    }
    QCOMPARE(form_->EarthRadius, kEarthRadius);
  }

  void progressReachesTheBar() {
    form_->setRunEngine([](const RunRequest&, const RunCallbacks& callbacks) {
      // The window's run has the grid as upper boundary: its pass is nearly all of the bar.
      callbacks.progress(RunPhase::ReadingCells, 0.5);
      callbacks.messages("model read");
      callbacks.progress(RunPhase::GridPass, 0.25);
      callbacks.progress(RunPhase::GridPass, 0.25);
      callbacks.messages("quarter");
      callbacks.progress(RunPhase::WritingCells, 1.0);
      callbacks.messages("written");
      RunReport report;
      report.outcome = RunOutcome::EndedEarly;
      return report;
    });
    std::vector<Snapshot> shown;
    presenter_->onMessage = [&](const QString&) { shown.push_back(TakeSnapshot(*form_)); };
    QVERIFY(RunCalc(*form_));
    QCOMPARE(presenter_->messages, (QStringList{"model read", "quarter", "written"}));
    QCOMPARE(shown[0].progressMaximum, 1000);
    QCOMPARE(shown[0].progressValue, static_cast<int>(1000 * RunFraction(RunPhase::ReadingCells, 0.5, true)));
    QCOMPARE(shown[1].progressValue, static_cast<int>(1000 * RunFraction(RunPhase::GridPass, 0.25, true)));
    QVERIFY(shown[0].progressValue < shown[1].progressValue && shown[1].progressValue > 200);
    QCOMPARE(shown[2].progressValue, 1000);
    QCOMPARE(TakeSnapshot(*form_).progressMaximum, 1000);
  }

  void completedRunFillsTheBar() {
    form_->setRunEngine([](const RunRequest&, const RunCallbacks& callbacks) {
      callbacks.progress(RunPhase::ReadingCells, 0.6);  // the last report before the end of the file
      RunReport report;
      report.outcome = RunOutcome::Completed;
      report.weightedDensity = 2.5;
      return report;
    });
    std::vector<Snapshot> shown;
    presenter_->onMessage = [&](const QString&) { shown.push_back(TakeSnapshot(*form_)); };
    QVERIFY(RunCalc(*form_));
    QCOMPARE(presenter_->messages, QStringList{messages::kRunCompleted});
    QCOMPARE(shown[0].progressValue, 1000);  // full while the closing message is shown ...
    const Snapshot after = TakeSnapshot(*form_);
    QCOMPARE(after.progressMaximum, 1000);  // ... and after it
    QCOMPARE(after.progressValue, 1000);
    QCOMPARE(Control<QProgressBar>(*form_, "pb_run")->text(), QString("100%"));
  }

  void cancelButtonStopsTheRun() {
    std::atomic<bool> sawCancel{false};
    std::uint64_t cellsWritten = 0;
    form_->setRunEngine([&](const RunRequest&, const RunCallbacks& callbacks) {
      const RunReport report = RunUntilCancelled(callbacks, sawCancel);
      cellsWritten = report.cellsWritten;
      return report;
    });
    Edit(*form_, "txt_density")->setText("old");
    bool finished = false;
    connect(form_.get(), &crustdens::app::MainWindow::runFinished, this, [&finished] { finished = true; });
    Press(*form_, "btn_calc");
    QVERIFY(form_->runInProgress());
    QCOMPARE(Button(*form_, "btn_calc")->text(), QString("&Cancel"));
    QCOMPARE(Edit(*form_, "txt_density")->text(), QString());
    QTRY_VERIFY(TakeSnapshot(*form_).progressValue > 0);  // the window stays live meanwhile
    QVERIFY(TakeSnapshot(*form_).allInputsEnabled(false));
    // A press right after the start is taken for the rest of the click that started the run.
    Press(*form_, "btn_calc");
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(form_->runInProgress());
    QVERIFY(!sawCancel);
    Press(*form_, "btn_calc");
    QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
    QVERIFY(sawCancel);
    QVERIFY(cellsWritten > 0);
    QCOMPARE(presenter_->messages, QStringList{QString("Run cancelled after %1 cells").arg(cellsWritten)});
    // The bar shows where the run stopped, as the engine reported it: in the grid's pass, which
    // is nearly all of the bar.
    const double passFraction = std::min(0.99, static_cast<double>(cellsWritten) / 1000.0);
    QCOMPARE(TakeSnapshot(*form_).progressValue,
             static_cast<int>(RunFraction(RunPhase::GridPass, passFraction, true) * 1000.0));
    QCOMPARE(Edit(*form_, "txt_density")->text(), QString());
    QCOMPARE(Button(*form_, "btn_calc")->text(), QString("&Calc"));
    QVERIFY(TakeSnapshot(*form_).allInputsEnabled(true));
  }

  // A second press that comes with the first one (the platform's double click, the key's
  // auto-repeat) is part of the start, not a Cancel.
  void repeatedPressOnCalcStartsOneRunAndDoesNotCancelIt_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("double click") << false;
    QTest::newRow("held Enter") << true;
  }

  void repeatedPressOnCalcStartsOneRunAndDoesNotCancelIt() {
    QFETCH(bool, byKey);
    std::atomic<bool> sawCancel{false};
    std::atomic<int> runs{0};
    useCountingEngine(runs, sawCancel);
    QAbstractButton* calc = Button(*form_, "btn_calc");
    if (byKey) {
      calc->setFocus();
      QTest::keyPress(calc, Qt::Key_Return);
      QVERIFY(form_->runInProgress());
      QTest::qWait(QApplication::doubleClickInterval() + 100);
      for (int i = 0; i < 5; ++i) {  // the key's auto-repeat
        QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(calc, &repeated);
      }
      QTest::keyRelease(calc, Qt::Key_Return);
      QTest::qWait(50);
    } else {
      // Through the window, as the platform delivers it: press, release, then the second press,
      // which Qt turns into a double click.
      QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                         calc->mapTo(form_.get(), calc->rect().center()));
      QTest::qWait(QApplication::doubleClickInterval() + 100);
    }
    QVERIFY(form_->runInProgress());
    QVERIFY(!sawCancel);
    QCOMPARE(runs.load(), 1);
    // Pressed again: Cancel. The run must have ended before sawCancel and runs go out of scope.
    if (byKey) {
      QTest::keyClick(calc, Qt::Key_Return);
    } else {
      QTest::mouseClick(calc, Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!form_->runInProgress(), 20000);
    QVERIFY(sawCancel);
  }

  void cancelledRunText_data() {
    QTest::addColumn<qulonglong>("cells");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0ULL << "Run cancelled after 0 cells";
    QTest::newRow("one") << 1ULL << "Run cancelled after 1 cell";
    QTest::newRow("many") << 2048ULL << "Run cancelled after 2048 cells";
  }

  void cancelledRunText() {
    QFETCH(qulonglong, cells);
    QFETCH(QString, text);
    QCOMPARE(CancelledRunText(cells), text);
  }

  void closingDuringARunCancelsItFirst_data() {
    QTest::addColumn<bool>("byExit");
    QTest::newRow("window closed") << false;
    QTest::newRow("Exit pressed") << true;
  }

  void closingDuringARunCancelsItFirst() {
    QFETCH(bool, byExit);
    std::atomic<bool> sawCancel{false};
    form_->setRunEngine([&sawCancel](const RunRequest&, const RunCallbacks& callbacks) {
      return RunUntilCancelled(callbacks, sawCancel);
    });
    Press(*form_, "btn_calc");
    QVERIFY(form_->runInProgress());
    presenter_->answers = {true};  // "Cancel the run and exit"
    if (byExit) {
      Press(*form_, "btn_exit");
    } else {
      QVERIFY(!form_->close());  // refused for now ...
    }
    QVERIFY(form_->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 20000);  // ... and done once the run has ended
    QVERIFY(sawCancel);
    QVERIFY(!form_->runInProgress());
    QVERIFY(presenter_->messages.isEmpty());
    QCOMPARE(presenter_->questions.size(), 1);
  }

  void destroyingTheWindowReleasesAWaitingRun() {
    std::atomic<bool> messageReturned{false};
    std::atomic<bool> sawCancel{false};
    form_->setRunEngine([&](const RunRequest&, const RunCallbacks& callbacks) {
      callbacks.messages("never shown");  // waits: the test does not let the UI thread run
      messageReturned = true;
      sawCancel = callbacks.cancel->load();
      RunReport report;
      report.outcome = RunOutcome::Cancelled;
      return report;
    });
    Button(*form_, "btn_calc")->click();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    form_.reset();  // joins the worker; would hang if the waiting message were not released
    QVERIFY(messageReturned);
    QVERIFY(sawCancel);
    QVERIFY(presenter_->messages.isEmpty());
  }

  void engineExceptionIsShown() {
    Edit(*form_, "txt_density")->setText("old");
    form_->setRunEngine([](const RunRequest&, const RunCallbacks& callbacks) -> RunReport {
      callbacks.messages("first");
      throw std::runtime_error("grid too large");
    });
    QVERIFY(RunCalc(*form_));
    QCOMPARE(presenter_->messages, QStringList{"first"});
    QCOMPARE(presenter_->exceptions, QStringList{"grid too large"});
    QCOMPARE(Edit(*form_, "txt_density")->text(), QString());
    QVERIFY(TakeSnapshot(*form_).allInputsEnabled(true));
    QCOMPARE(Button(*form_, "btn_calc")->text(), QString("&Calc"));
  }

  // Both boxes are cleared when a run starts; only a completed run fills them again.
  void resultBoxes_data() {
    QTest::addColumn<bool>("crust");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<std::optional<double>>("weighted");
    QTest::addColumn<std::optional<double>>("average");
    QTest::addColumn<QString>("density");
    QTest::addColumn<QString>("averageText");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<qulonglong>("cells");
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("cellsText");
    QTest::addColumn<QString>("volumeText");
    const auto none = std::optional<double>();
    const int completed = static_cast<int>(RunOutcome::Completed);
    const QStringList closing{messages::kRunCompleted};
    QTest::newRow("topo run shows both")
        << false << completed << std::optional(2.5) << std::optional(2.125) << "2.5"
        << "2.125" << closing << 3ULL << 1.5e12 << "3"
        << "1500000000000";
    QTest::newRow("nothing written or counted") << false << completed << none << none << "n/a"
                                                << "n/a" << closing << 0ULL << 0.0 << "0"
                                                << "0";
    QTest::newRow("crust run has no average: n/a")
        << true << completed << std::optional(2.75) << none << "2.75"
        << "n/a" << closing << 64800ULL << 5.1e18 << "64800"
        << "5.1e+18";
    QTest::newRow("15 significant digits")
        << false << completed << std::optional(1.0 / 3.0) << std::optional(2.0 / 3.0) << "0.333333333333333"
        << "0.666666666666667" << closing << 1ULL << 1e17 / 3.0 << "1"
        << "3.33333333333333e+16";
    QTest::newRow("ended early shows no result")
        << false << static_cast<int>(RunOutcome::EndedEarly) << std::optional(2.5) << std::optional(2.5) << ""
        << "" << QStringList{} << 1ULL << 1.0 << ""
        << "";
    QTest::newRow("cancelled shows no result and says so")
        << false << static_cast<int>(RunOutcome::Cancelled) << std::optional(2.5) << std::optional(2.5) << ""
        << "" << QStringList{"Run cancelled after 0 cells"} << 0ULL << 1.0 << ""
        << "";
  }

  void resultBoxes() {
    if (QLocale::system().decimalPoint() != ".") QSKIP("expected texts are written with '.'");
    QFETCH(bool, crust);
    QFETCH(int, outcome);
    QFETCH(std::optional<double>, weighted);
    QFETCH(std::optional<double>, average);
    QFETCH(QString, density);
    QFETCH(QString, averageText);
    QFETCH(QStringList, messages);
    QFETCH(qulonglong, cells);
    QFETCH(double, volume);
    QFETCH(QString, cellsText);
    QFETCH(QString, volumeText);
    if (crust) Press(*form_, "rb_crust");
    for (const char* box : {"txt_density", "txt_average", "txt_cells", "txt_volume"})
      Edit(*form_, box)->setText("previous");
    form_->setRunEngine([=](const RunRequest&, const RunCallbacks&) {
      RunReport report;
      report.outcome = static_cast<RunOutcome>(outcome);
      report.weightedDensity = weighted;
      report.averageDensity = average;
      report.cellsWritten = cells;
      report.totals.totalVolume = volume;
      return report;
    });
    QVERIFY(RunCalc(*form_));
    QCOMPARE(Edit(*form_, "txt_density")->text(), density);
    QCOMPARE(Edit(*form_, "txt_average")->text(), averageText);
    QCOMPARE(Edit(*form_, "txt_cells")->text(), cellsText);
    QCOMPARE(Edit(*form_, "txt_volume")->text(), volumeText);
    QCOMPARE(presenter_->messages, messages);
  }

  void requestTakenFromTheControls() {
    RunRequest seen;
    form_->setRunEngine([&seen](const RunRequest& request, const RunCallbacks& callbacks) {
      seen = request;
      RunReport report;
      (void)callbacks;
      report.outcome = RunOutcome::EndedEarly;
      return report;
    });
    const QString boundaries = QString::fromUtf8("/data/Dichte ä/bnds.dat");
    Edit(*form_, "txt_bnd")->setText(boundaries);
    Edit(*form_, "txt_dens")->setText("rho.dat");
    Edit(*form_, "txt_etopo")->setText("  ");
    Edit(*form_, "txt_out")->setText("out.dat");
    Press(*form_, "rb_crust");
    Press(*form_, "rb_bottomwater");
    for (const char* name : {"chb_water", "chb_midsed", "chb_undermoho"}) {
      Press(*form_, name);
    }
    Edit(*form_, "txt_out")->setText("out.dat");
    QVERIFY(RunCalc(*form_));
    QCOMPARE(QByteArray::fromStdString(seen.boundariesPath), QFile::encodeName(boundaries));
    QCOMPARE(seen.densitiesPath, std::string("rho.dat"));
    QCOMPARE(seen.gridPath, std::string("  "));
    QCOMPARE(seen.outputPath, std::string("out.dat"));
    QCOMPARE(seen.options.densityType, DensityType::Crust);
    QCOMPARE(seen.options.upperBoundary, UpperBoundary::BottomWater);
    const std::array<bool, kLayerCount> include{true, false, true, false, true, true, true, true, false};
    QVERIFY(seen.options.include == include);
    QCOMPARE(seen.decimalSeparator, InputDecimalSeparator(QLocale::system()));
    QCOMPARE(seen.threads, 0);
  }
};

QTEST_MAIN(RunSessionTest)
#include "RunSessionTest.moc"
