// Start-up guards and the window's number conventions. This program runs under the same
// application class as crustdens-gui, so that an exception leaving an event handler is caught
// exactly as it is there.
#include <QEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QtTest>
#include <new>
#include <stdexcept>

#include "AppTestSupport.h"
#include "app/ResultText.h"
#include "app/StartUp.h"
#include "density/RunEngine.h"

using namespace crustdens::app;
using namespace crustdens::app::testing;

// Checks the guard that turns an escaping exception into a shown text and an exit code, the real
// message box presenter, and the conversion of numbers and decimal separators by locale. Each slot
// ending in _data fills a table, and Qt Test then runs the slot of the same name once per row. The
// application object and the last test share one recording presenter, so the test can read what
// the application reported. The metatype declared here lets an optional number be a table column.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Built on the first call, which main makes while constructing the application, so the presenter
// exists before the application and is destroyed after it.
RecordingPresenter& ApplicationPresenter() {
  static RecordingPresenter presenter;
  return presenter;
}

class ThrowingObject : public QObject {
 public:
  bool event(QEvent* event) override {
    // Other event types still reach QObject::event, so the object fails only on the event that the
    // test posts.
    if (event->type() == QEvent::User) throw std::runtime_error("handler failed");
    return QObject::event(event);
  }
};

}  // namespace

class StartUpTest : public QObject {
  Q_OBJECT

 private slots:
  void guardedRun_data() {
    QTest::addColumn<int>("kind");  // 0 returns 7, 1 throws an exception, 2 throws a non-exception
    QTest::addColumn<int>("expectedResult");
    QTest::addColumn<QStringList>("expectedShown");
    QTest::newRow("normal end passes the loop's result") << 0 << 7 << QStringList{};
    QTest::newRow("exception shown, then a normal end") << 1 << 0 << QStringList{"layout missing"};
    // The text of std::bad_alloc differs between standard libraries, so the expected text is taken
    // from a real object. Kind 3 throws it.
    QTest::newRow("allocation failure") << 3 << 0 << QStringList{std::bad_alloc().what()};
    QTest::newRow("non-exception shown with an empty text") << 2 << 0 << QStringList{""};
  }

  void guardedRun() {
    QFETCH(int, kind);
    QFETCH(int, expectedResult);
    QFETCH(QStringList, expectedShown);
    RecordingPresenter presenter;
    // The lambda takes the place of the event loop: kind 0 passes its 7 through, while each throw
    // must come back as 0.
    const int result = GuardedRun(presenter, [kind]() -> int {
      if (kind == 1) throw std::runtime_error("layout missing");
      if (kind == 2) throw 42;
      if (kind == 3) throw std::bad_alloc();
      return 7;
    });
    QCOMPARE(result, expectedResult);
    QCOMPARE(presenter.exceptions, expectedShown);
    // A caught exception goes to the exception list alone and must not also appear as a plain
    // message.
    QVERIFY(presenter.messages.isEmpty());
  }

  // The real presenter: a modal box with the exact text and a single OK button, which returns
  // once OK is pressed. (The box is pressed from a timer here only to test the presenter itself.)
  void messageBoxPresenter_data() {
    QTest::addColumn<bool>("exception");
    QTest::addColumn<int>("icon");
    QTest::newRow("message") << false << int(QMessageBox::NoIcon);
    QTest::newRow("exception") << true << int(QMessageBox::Critical);
  }

  void messageBoxPresenter() {
    QFETCH(bool, exception);
    QFETCH(int, icon);
    const QString text = QString::fromUtf8(crustdens::messages::kRunCompleted);
    QString seenText;
    int seenIcon = -1;
    bool seenModal = false;
    QMessageBox::StandardButtons seenButtons;
    // The presenter blocks until the box closes, so the timer has to be set first; it fires inside
    // the box's own modal loop.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // With no box the recorded values keep their starting values, and an icon of -1 matches
      // neither row.
      if (!box) return;
      seenText = box->text();
      seenIcon = int(box->icon());
      seenModal = box->isModal();
      seenButtons = box->standardButtons();
      box->button(QMessageBox::Ok)->click();
    });
    MessageBoxPresenter presenter;
    if (exception) {
      presenter.showException(nullptr, text);
    } else {
      presenter.showMessage(nullptr, text);
    }
    QCOMPARE(seenText, text);
    QCOMPARE(seenIcon, icon);
    QVERIFY(seenModal);
    QCOMPARE(seenButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  void formatResult_data() {
    QTest::addColumn<std::optional<double>>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dot") << std::optional(2.67) << "C"
                         << "2.67";
    QTest::newRow("comma") << std::optional(2.67) << "de_DE"
                           << "2,67";
    // One third keeps fifteen threes, and 2.718281828459045 in the next row rounds at the
    // fifteenth digit to 2.71828182845905.
    QTest::newRow("15 significant digits") << std::optional(1.0 / 3.0) << "C"
                                           << "0.333333333333333";
    QTest::newRow("15 significant digits, comma") << std::optional(2.718281828459045) << "de_DE"
                                                  << "2,71828182845905";
    QTest::newRow("whole number") << std::optional(2.0) << "C"
                                  << "2";
    QTest::newRow("no digit grouping") << std::optional(1234567.25) << "en_US"
                                       << "1234567.25";
    QTest::newRow("no digit grouping, comma") << std::optional(1234567.25) << "de_DE"
                                              << "1234567,25";
    QTest::newRow("empty value") << std::optional<double>() << "de_DE"
                                 << "n/a";
  }

  void formatResult() {
    QFETCH(std::optional<double>, value);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(FormatResult(value, QLocale(locale)), expected);
  }

  void inputDecimalSeparator_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<char>("expected");
    QTest::newRow("C") << "C" << '.';
    QTest::newRow("en_US") << "en_US" << '.';
    QTest::newRow("de_DE") << "de_DE" << ',';
    QTest::newRow("fr_FR") << "fr_FR" << ',';
    // This locale's own separator does not fit in a single ASCII char, so the dot is expected in
    // its place.
    QTest::newRow("ar_EG, not ASCII") << "ar_EG" << '.';
  }

  void inputDecimalSeparator() {
    QFETCH(QString, locale);
    QFETCH(char, expected);
    QCOMPARE(InputDecimalSeparator(QLocale(locale)), expected);
  }

  // Last on purpose: ending the event loop leaves the application quitting, so no later test
  // could run a modal loop.
  void exceptionFromEventHandlerIsShownThenTheLoopEnds() {
    // The presenter is static and shared, so anything recorded earlier would spoil the comparison
    // below.
    ApplicationPresenter().exceptions.clear();
    ThrowingObject target;
    // The posted event belongs to Qt from here on and is delivered once exec() runs, while target
    // is still alive.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });  // only if the guard failed
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(ApplicationPresenter().exceptions, QStringList{"handler failed"});
  }
};

int main(int argc, char** argv) {
  // QTEST_MAIN would create a plain Qt application object, so main is written out to use the
  // guarded one.
  GuardedApplication application(argc, argv, ApplicationPresenter());
  StartUpTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "StartUpTest.moc"
