// The window on a 1024 x 600 screen (a small laptop's), as it opens and after a completed crust run
// with every layer: it fits with room for a title bar, no label, caption or title is cut, and
// every result box shows its whole text. A picture of it is saved beside the test program
// (window-1024x600.png) for a look. Runs on the offscreen platform with a screen of that size
// (screen-1024x600.json, set by CMakeLists.txt).
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QtTest/QtTest>

#include "AppTestSupport.h"
#include "app/MapView.h"
#include "density/RunEngine.h"

using namespace crustdens;
using namespace crustdens::app::testing;

namespace {

// Room left on the screen for the window's title bar.
constexpr int kTitleBar = 40;

// Why a widget's text does not show whole at its present size; empty when it does.
QString CutText(const QWidget& widget) {
  const QSize size = widget.size();
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    if (label->wordWrap()) {
      return size.height() < label->heightForWidth(size.width()) ? QStringLiteral("wrapped text cut")
                                                                 : QString();
    }
  } else if (!qobject_cast<const QAbstractButton*>(&widget) && !qobject_cast<const QGroupBox*>(&widget)) {
    return {};
  }
  const QSize needed = qobject_cast<const QGroupBox*>(&widget) ? widget.minimumSizeHint() : widget.sizeHint();
  if (size.width() < needed.width() || size.height() < needed.height()) {
    return QStringLiteral("%1 x %2 < %3 x %4")
        .arg(size.width())
        .arg(size.height())
        .arg(needed.width())
        .arg(needed.height());
  }
  return {};
}

// The width a line edit has for its text: its contents rectangle less the margins Qt keeps.
int TextRoom(const QLineEdit& edit) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
  const QMargins margins = edit.textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * 2;  // Qt's horizontal margin
}

}  // namespace

class SmallScreenTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<crustdens::app::MainWindow> form_;
  std::shared_ptr<QueuedChooser> chooser_;
  std::shared_ptr<RecordingPresenter> presenter_;

  void checkEveryTextShows() {
    for (const QWidget* widget : form_->findChildren<QWidget*>()) {
      if (!widget->isVisible() || qobject_cast<const app::MapView*>(widget)) continue;
      const QString cut = CutText(*widget);
      QVERIFY2(cut.isEmpty(), qPrintable(widget->objectName() + ": " + cut));
    }
  }

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1024, 600));
  }

  void init() {
    form_ = ShowTestWindow(chooser_, presenter_);
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() { form_.reset(); }

  void opensWithinTheScreen() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(
        screen.contains(form_->frameGeometry()),
        qPrintable(
            QString("%1 x %2").arg(form_->frameGeometry().width()).arg(form_->frameGeometry().height())));
    QVERIFY(form_->minimumSizeHint().width() <= screen.width());
    QVERIFY2(form_->height() <= screen.height() - kTitleBar, qPrintable(QString::number(form_->height())));
    QVERIFY(form_->minimumSizeHint().height() <= screen.height() - kTitleBar);
    checkEveryTextShows();
  }

  void resultsOfACrustRunShowWhole() {
    Press(*form_, "rb_crust");
    Press(*form_, "rb_bottomwater");
    Press(*form_, "chb_water");
    Press(*form_, "chb_ice");
    chooser_->answers = {QString("/data/crust1/crust1_bnds.dat"), QString("/data/crust1/crust1_rho.dat")};
    Press(*form_, "btn_bnd");
    Press(*form_, "btn_dens");
    form_->setRunEngine([](const RunRequest&, const RunCallbacks&) {
      RunReport report;
      report.outcome = RunOutcome::Completed;
      report.weightedDensity = 2.84619234876512;
      report.cellsWritten = 64800;
      report.totals.totalVolume = 1.69564887342557e+19;
      return report;
    });
    QVERIFY(RunCalc(*form_));
    // A map of the run's shape: twice as wide as high.
    QImage map(1440, 720, QImage::Format_RGB32);
    map.fill(Qt::darkCyan);
    Control<app::MapView>(*form_, "lbl_map")->showMap(map);
    QApplication::processEvents();

    const QString picture = QStringLiteral(CRUSTDENS_BINARY_DIR "/tests/app/window-1024x600.png");
    QVERIFY(form_->grab().save(picture));
    qInfo("picture: %s", qPrintable(picture));
    QCOMPARE(Edit(*form_, "txt_layers")->text(),
             QString("water, ice, upsed, midsed, lowsed, upcrust, midcrust, lowcrust, undermoho"));
    QCOMPARE(Edit(*form_, "txt_average")->text(), QString("n/a"));
    for (const char* name : {"txt_density", "txt_average", "txt_cells", "txt_volume", "txt_layers"}) {
      const QLineEdit* box = Edit(*form_, name);
      QVERIFY(!box->text().isEmpty());
      QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) <= TextRoom(*box), name);
    }
    checkEveryTextShows();
  }
};

QTEST_MAIN(SmallScreenTest)
#include "SmallScreenTest.moc"
