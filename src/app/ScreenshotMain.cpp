// crustdens-gui-screenshot: fills the main window as a user would (the "..." buttons answered
// with the given files, the result grid's too when one is given), runs Calc and saves a picture of the window
// after the run, its map in the map panel. Message boxes are not shown; their texts go to standard error.
// Meant for the offscreen platform.
#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QPixmap>
#include <deque>
#include <iostream>
#include <optional>
#include <utility>

#include "app/MainWindow.h"
#include "density/RunEngine.h"
#include "version/Version.h"

namespace {

// Answers open requests from a queue in the order they arrive, without looking at what is asked
// for, so main must queue the paths in the order of its clicks. An empty queue gives nullopt, that
// is, no file.
class ScriptedChooser : public crustdens::app::FileChooser {
 public:
  std::deque<QString> answers;
  std::optional<QString> saveAnswer;
  std::optional<QString> chooseExistingFile(QWidget*, const crustdens::app::OpenFileRequest&) override {
    if (answers.empty()) return std::nullopt;
    QString next = answers.front();
    answers.pop_front();
    return next;
  }
  // Hands out the save path once: the exchange empties saveAnswer, so a second request gets
  // nullopt.
  std::optional<QString> chooseSaveFile(QWidget*, const crustdens::app::SaveFileRequest&) override {
    return std::exchange(saveAnswer, std::nullopt);
  }
};

class PrintingPresenter : public crustdens::app::MessagePresenter {
 public:
  // The latest message or exception text; main compares it at the end to choose the exit status.
  QString last;
  void showMessage(QWidget*, const QString& text) override {
    last = text;
    std::cerr << "message: " << text.toStdString() << '\n';
  }
  void showException(QWidget*, const QString& text) override {
    last = text;
    std::cerr << "exception: " << text.toStdString() << '\n';
  }
  // Declines without touching last, so a question does not change the exit status.
  bool askToConfirm(QWidget*, const QString& question, const QString&, const QString&) override {
    std::cerr << "question (declined): " << question.toStdString() << '\n';
    return false;
  }
};

// Looks the button up by object name among the form's descendants. An unknown name is passed over
// silently, and click() does nothing on a disabled button.
void Click(crustdens::app::MainWindow& form, const char* name) {
  if (auto* button = form.findChild<QAbstractButton*>(QString::fromLatin1(name))) button->click();
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationVersion(QString::fromStdString(crustdens::VersionText()));
  QCommandLineParser parser;
  parser.setApplicationDescription("Saves a picture of the main window after a density run.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption boundaries("boundaries", "Boundaries file.", "file");
  const QCommandLineOption densities("densities", "Densities file.", "file");
  const QCommandLineOption grid("grid", "Elevation grid (upper boundary).", "file");
  const QCommandLineOption crust("crust", "Crust density instead of topo density.");
  const QCommandLineOption bottomWater("bottom-water", "Bottom water as upper boundary.");
  const QCommandLineOption resultGrid("result-grid", "Result grid (netCDF) the run also writes.", "file");
  const QCommandLineOption png("png", "Picture to write.", "file");
  parser.addOptions({boundaries, densities, grid, crust, bottomWater, resultGrid, png});
  // Ends the program itself for --help, --version or an unknown option, so the check for required
  // options runs only on a normal start.
  parser.process(application);
  if (!parser.isSet(boundaries) || !parser.isSet(densities) || !parser.isSet(png)) {
    std::cerr << "crustdens-gui-screenshot: --boundaries, --densities and --png are required\n";
    return 2;
  }

  crustdens::app::MainWindow form;
  auto chooser = std::make_shared<ScriptedChooser>();
  auto presenter = std::make_shared<PrintingPresenter>();
  form.setFileChooser(chooser);
  form.setMessagePresenter(presenter);
  form.show();

  if (parser.isSet(bottomWater)) Click(form, "rb_bottomwater");
  if (parser.isSet(crust)) Click(form, "rb_crust");
  // Boundaries first, then densities, matching the two clicks below; swapping either pair would
  // hand each button the other's file.
  chooser->answers = {parser.value(boundaries), parser.value(densities)};
  Click(form, "btn_bnd");
  Click(form, "btn_dens");
  if (parser.isSet(grid)) {
    // Assigning replaces the whole queue, so a path left over from an earlier click cannot be
    // taken for the grid.
    chooser->answers = {parser.value(grid)};
    Click(form, "btn_etopo");
  }
  if (parser.isSet(resultGrid)) {
    chooser->saveAnswer = parser.value(resultGrid);
    Click(form, "btn_gridout");
  }

  QEventLoop loop;
  // Connected before Calc is clicked, so that the end of even a very short run finds the loop's
  // quit slot.
  QObject::connect(&form, &crustdens::app::MainWindow::runFinished, &loop, &QEventLoop::quit);
  // click() does not move the keyboard focus as a mouse press can, so it is set here.
  if (auto* calc = form.findChild<QWidget*>(QStringLiteral("btn_calc"))) calc->setFocus();
  Click(form, "btn_calc");
  // Waits only while a run is going: if none started, or it ended within the click, no later
  // signal would end the loop.
  if (form.runInProgress()) loop.exec();
  // Handles events still pending after the run, such as repaints, before the picture is taken.
  QApplication::processEvents();

  if (!form.grab().save(parser.value(png))) {
    std::cerr << "crustdens-gui-screenshot: cannot write " << parser.value(png).toStdString() << '\n';
    return 1;
  }
  // Reached once the picture is saved, even after a failed run; any other last text gives 1.
  return presenter->last == QString::fromUtf8(crustdens::messages::kRunCompleted) ? 0 : 1;
}
