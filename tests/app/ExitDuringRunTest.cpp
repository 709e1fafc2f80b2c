// Exit, or closing the window, during a run: the window asks first; declined, the run goes on;
// confirmed, the run is cancelled and the window closes only once the run has stopped, without the
// cancelled run's closing message. A run that ends while the question is on screen shows its
// results, and a confirmed close then closes at once.
#include <QtTest/QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "AppTestSupport.h"
#include "density/RunEngine.h"

using namespace crustdens;
using namespace crustdens::app::testing;

namespace {

const QString kQuestion = QStringLiteral(
    "A density run is in progress. Cancel it and exit? Its output files stay as they were before the run.");

// A run that goes on until it is cancelled or released (or 60 s have passed, so that a cancel that
// never comes fails the test instead of hanging it), and then takes a while to stop.
struct HeldEngine {
  std::atomic<bool> release{false};
  std::atomic<bool> sawCancel{false};
  std::atomic<bool> returned{false};

  RunReport operator()(const RunCallbacks& callbacks) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!callbacks.cancel->load() && !release && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sawCancel = callbacks.cancel->load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RunReport report;
    report.outcome = sawCancel ? RunOutcome::Cancelled : RunOutcome::Completed;
    report.weightedDensity = 2.5;
    returned = true;
    return report;
  }
};

}  // namespace

class ExitDuringRunTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<crustdens::app::MainWindow> form_;
  std::shared_ptr<QueuedChooser> chooser_;
  std::shared_ptr<RecordingPresenter> presenter_;
  std::shared_ptr<HeldEngine> engine_;

  void closeWindow(bool byExitButton) {
    if (byExitButton) {
      Press(*form_, "btn_exit");
    } else {
      form_->close();  // as the window system's close button does
    }
  }

 private slots:
  void init() {
    form_ = ShowTestWindow(chooser_, presenter_);
    engine_ = std::make_shared<HeldEngine>();
    form_->setRunEngine([engine = engine_](const RunRequest&, const RunCallbacks& callbacks) {
      return (*engine)(callbacks);
    });
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    Edit(*form_, "txt_bnd")->setText("/m/b.dat");
    Edit(*form_, "txt_dens")->setText("/m/rho.dat");
    Edit(*form_, "txt_etopo")->setText("/m/etopo.grd");
    Button(*form_, "btn_calc")->click();
    QVERIFY(form_->runInProgress());
  }

  void cleanup() {
    if (engine_) engine_->release = true;
    form_.reset();
  }

  void exitAsksThenClosesOnceTheRunHasStopped_data() {
    QTest::addColumn<bool>("byExitButton");
    QTest::newRow("Exit") << true;
    QTest::newRow("the window's close button") << false;
  }

  void exitAsksThenClosesOnceTheRunHasStopped() {
    QFETCH(bool, byExitButton);
    bool runningWhenAsked = false;
    presenter_->onQuestion = [&](const QString&) { runningWhenAsked = form_->runInProgress(); };

    closeWindow(byExitButton);  // declined: nothing queued
    QCOMPARE(presenter_->questions, QStringList{kQuestion});
    QVERIFY(runningWhenAsked);
    QTest::qWait(100);
    QVERIFY(form_->isVisible());
    QVERIFY(form_->runInProgress());
    QVERIFY(!engine_->sawCancel);

    presenter_->answers = {true};
    closeWindow(byExitButton);
    QCOMPARE(presenter_->questions.size(), 2);
    QVERIFY(form_->isVisible());  // until the run has stopped
    QVERIFY(!Button(*form_, "btn_calc")->isEnabled());
    closeWindow(byExitButton);  // asked already: no second question while the run stops
    QCOMPARE(presenter_->questions.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 20000);
    QVERIFY(engine_->sawCancel);
    QVERIFY(engine_->returned);
    QVERIFY(!form_->runInProgress());
    QVERIFY(presenter_->messages.isEmpty());  // no "Run cancelled" for a window that is gone
  }

  void runEndingWhileAsked_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed: closes at once") << true;
    QTest::newRow("declined: stays with the results") << false;
  }

  void runEndingWhileAsked() {
    QFETCH(bool, confirm);
    presenter_->answers = {confirm};
    presenter_->onQuestion = [&](const QString&) {
      engine_->release = true;
      QVERIFY(QTest::qWaitFor([&] { return !form_->runInProgress(); }, 20000));
    };
    Press(*form_, "btn_exit");
    QCOMPARE(presenter_->questions, QStringList{kQuestion});
    QVERIFY(!engine_->sawCancel);
    QCOMPARE(form_->isVisible(), !confirm);
    QCOMPARE(presenter_->messages, QStringList{messages::kRunCompleted});
    QCOMPARE(Edit(*form_, "txt_density")->text(), QString("2.5"));
  }
};

QTEST_MAIN(ExitDuringRunTest)
#include "ExitDuringRunTest.moc"
