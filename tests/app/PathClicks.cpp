// Paths typed with real keys into the path boxes and the type switched with real clicks,
// sent by xdotool to an X server (Xvfb) as a user's keyboard and mouse would send them: a typed
// boundaries path derives the output path as a chosen one does, a result grid path the user typed
// stays while one of the derived form follows, and Calc with a path missing is refused without
// the window ever turning busy. The layer switches a run would not look at are greyed: a click
// changes nothing, and a switch changed before the type was is warned of after the run. Skips without an X
// display or xdotool.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest/QtTest>

#include "AppTestSupport.h"
#include "XClicks.h"
#include "density/RunEngine.h"

using namespace crustdens;
using namespace crustdens::app::testing;

namespace {

// A click at a point of the widget (in its coordinates). The pointer goes to a corner first:
// --sync waits until it has moved.
bool ClickAt(const QWidget& widget, QPoint where) {
  const QPoint screen = widget.mapToGlobal(where);
  return Xdotool({"mousemove", "0", "0", "mousemove", "--sync", QString::number(screen.x()),
                  QString::number(screen.y()), "click", "1"});
}

}  // namespace

class PathClicks : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<crustdens::app::MainWindow> form_;
  std::shared_ptr<QueuedChooser> chooser_;
  std::shared_ptr<RecordingPresenter> presenter_;
  std::vector<RunRequest> runs_;

  // Clicks into the box, selects what it holds and types the text over it (or deletes it).
  void typeInto(const QString& box, const QString& text) {
    QLineEdit* edit = Edit(*form_, box);
    QVERIFY(ClickAt(*edit, edit->rect().center()));
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(Xdotool({"key", "--delay", "20", "ctrl+a", "BackSpace"}));
    if (!text.isEmpty()) QVERIFY(Xdotool({"type", "--delay", "20", text}));
    QTRY_COMPARE(edit->text(), text);
  }

  void click(const QString& name) {
    const QAbstractButton* button = Button(*form_, name);
    QVERIFY(ClickAt(*button, ClickPoint(*button)));
  }

 private slots:
  void initTestCase() {
    if (const char* why = XInputUnavailable()) QSKIP(why);
  }

  void init() {
    form_ = ShowTestWindow(chooser_, presenter_);
    runs_.clear();
    form_->setRunEngine([this](const RunRequest& request, const RunCallbacks&) {
      runs_.push_back(request);  // read only after the run has ended
      RunReport report;
      report.outcome = RunOutcome::Completed;
      return report;
    });
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() { form_.reset(); }

  void typedPathsRunAsChosenOnes() {
    typeInto("txt_bnd", "/m/typed_bnds.dat");
    QCOMPARE(Edit(*form_, "txt_out")->text(), QString("/m/typed_bnds_topo_out.dat"));
    typeInto("txt_gridout", "/r/mine.nc");
    click("rb_crust");
    QTRY_COMPARE(Edit(*form_, "txt_out")->text(), QString("/m/typed_bnds_crust_out.dat"));
    QCOMPARE(Edit(*form_, "txt_gridout")->text(), QString("/r/mine.nc"));

    // No densities file: refused at once, and the window never looks busy.
    std::vector<Snapshot> shown;
    presenter_->onMessage = [&](const QString&) { shown.push_back(TakeSnapshot(*form_)); };
    click("btn_calc");
    QTRY_COMPARE(presenter_->messages, QStringList{messages::kPathsRequired});
    QCOMPARE(shown.size(), std::size_t{1});
    QCOMPARE(shown[0].calcText, QString("&Calc"));
    QVERIFY(shown[0].allInputsEnabled(true));
    QVERIFY(!form_->runInProgress());

    typeInto("txt_dens", "/m/rho.dat");
    typeInto("txt_gridout", "");  // no result grid: its folder does not exist
    click("rb_bottomwater");
    QTRY_VERIFY(Button(*form_, "rb_bottomwater")->isChecked());
    bool finished = false;
    connect(form_.get(), &crustdens::app::MainWindow::runFinished, [&finished] { finished = true; });
    click("btn_calc");
    QTRY_VERIFY2(finished, qPrintable(presenter_->messages.join(" | ")));
    QCOMPARE(runs_.size(), std::size_t{1});
    QCOMPARE(runs_[0].boundariesPath, std::string("/m/typed_bnds.dat"));
    QCOMPARE(runs_[0].densitiesPath, std::string("/m/rho.dat"));
    QCOMPARE(runs_[0].outputPath, std::string("/m/typed_bnds_crust_out.dat"));
    QCOMPARE(runs_[0].options.densityType, DensityType::Crust);
    QCOMPARE(presenter_->messages, (QStringList{messages::kPathsRequired, messages::kRunCompleted}));
  }

  // The cell size typed with real keys as a fraction, as the command line takes it: 1/2 is 0.5
  // degree, not 12; the empty box is the model's own size.
  void cellSizeTypedAsAFraction() {
    auto* box = Control<QComboBox>(*form_, "cmb_cellsize");
    QCOMPARE(box->currentText(), QString());
    typeInto("txt_bnd", "/m/b.dat");
    typeInto("txt_dens", "/m/rho.dat");
    click("rb_bottomwater");
    QTRY_VERIFY(Button(*form_, "rb_bottomwater")->isChecked());
    QLineEdit* edit = box->lineEdit();
    QVERIFY(ClickAt(*edit, edit->rect().center()));
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(Xdotool({"type", "--delay", "20", "1/2"}));
    QTRY_COMPARE(box->currentText(), QString("1/2"));
    bool finished = false;
    connect(form_.get(), &crustdens::app::MainWindow::runFinished, [&finished] { finished = true; });
    click("btn_calc");
    QTRY_VERIFY2(finished, qPrintable(presenter_->messages.join(" | ")));
    QCOMPARE(runs_.size(), std::size_t{1});
    QCOMPARE(runs_[0].options.cells.Size(), 0.5);
  }

  void idleSwitchesAreGreyedAndWarned() {
    // A topo run over the grid looks at no switch: a click on one changes nothing.
    QVERIFY(!Button(*form_, "chb_upcrust")->isEnabled());
    click("chb_upcrust");
    QTest::qWait(QApplication::doubleClickInterval());
    QVERIFY(Button(*form_, "chb_upcrust")->isChecked());

    // A crust run looks at it: unticked, then greyed again (and unticked) in a topo run.
    click("rb_crust");
    QTRY_VERIFY(Button(*form_, "chb_upcrust")->isEnabled());
    click("chb_upcrust");
    QTRY_VERIFY(!Button(*form_, "chb_upcrust")->isChecked());
    click("rb_topo");
    QTRY_VERIFY(!Button(*form_, "chb_upcrust")->isEnabled());
    QVERIFY(!Button(*form_, "chb_upcrust")->isChecked());

    // The run says so after it, in the window's words.
    typeInto("txt_bnd", "/m/b.dat");
    typeInto("txt_dens", "/m/rho.dat");
    typeInto("txt_etopo", "/m/etopo.grd");
    bool finished = false;
    connect(form_.get(), &crustdens::app::MainWindow::runFinished, [&finished] { finished = true; });
    click("btn_calc");
    QTRY_VERIFY(finished);
    QCOMPARE(
        presenter_->messages,
        (QStringList{"Warning: the UP_CRUST switch changes nothing in this run: a topo density run on the "
                     "Etopo1 grid counts all of the relief above sea level, whatever the layer switches say.",
                     messages::kRunCompleted}));
  }

  // A result grid path of the derived form follows the boundaries path as it is typed over, and
  // the type.
  void derivedResultGridFollowsTypedBoundaries() {
    typeInto("txt_bnd", "/m/a.dat");
    typeInto("txt_gridout", "/m/a_topo_out.tif");
    typeInto("txt_bnd", "/n/b.dat");
    QCOMPARE(Edit(*form_, "txt_out")->text(), QString("/n/b_topo_out.dat"));
    QCOMPARE(Edit(*form_, "txt_gridout")->text(), QString("/n/b_topo_out.tif"));
    click("rb_crust");
    QTRY_COMPARE(Edit(*form_, "txt_out")->text(), QString("/n/b_crust_out.dat"));
    QCOMPARE(Edit(*form_, "txt_gridout")->text(), QString("/n/b_crust_out.tif"));
    QVERIFY(presenter_->messages.isEmpty());
  }
};

QTEST_MAIN(PathClicks)
#include "PathClicks.moc"
