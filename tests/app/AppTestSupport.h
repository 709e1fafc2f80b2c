// Test doubles and helpers for the window tests: a file chooser answered from a queue, a
// presenter that records texts (and lets a test look at the window at the moment a message
// would be on screen), and access to controls by their object names.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest/QTest>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/FileChooser.h"
#include "app/MainWindow.h"
#include "app/MessagePresenter.h"

namespace crustdens::app::testing {

// Open and save dialogs take their answers from one queue, in the order they are asked.
class QueuedChooser : public FileChooser {
 public:
  std::deque<std::optional<QString>> answers;  // nothing queued: the user cancels
  std::vector<OpenFileRequest> requests;
  std::vector<SaveFileRequest> saveRequests;

  std::optional<QString> chooseExistingFile(QWidget*, const OpenFileRequest& request) override {
    requests.push_back(request);
    return next();
  }
  std::optional<QString> chooseSaveFile(QWidget*, const SaveFileRequest& request) override {
    saveRequests.push_back(request);
    return next();
  }

 private:
  // Copies the path out before popping (moving the optional itself trips a false
  // maybe-uninitialized warning in GCC 12).
  std::optional<QString> next() {
    if (answers.empty()) return std::nullopt;
    const bool confirmed = answers.front().has_value();
    const QString path = confirmed ? *answers.front() : QString();
    answers.pop_front();
    if (!confirmed) return std::nullopt;
    return path;
  }
};

class RecordingPresenter : public MessagePresenter {
 public:
  QStringList messages;
  QStringList exceptions;
  // Called while the message "is on screen", before showMessage returns.
  std::function<void(const QString&)> onMessage;

  void showMessage(QWidget*, const QString& text) override {
    messages.push_back(text);
    if (onMessage) onMessage(text);
  }
  void showException(QWidget*, const QString& text) override { exceptions.push_back(text); }

  // Questions asked, each answered from the front of `answers` (none left: declined), after
  // onQuestion has looked at the window while the question is on screen.
  QStringList questions;
  std::deque<bool> answers;
  std::function<void(const QString&)> onQuestion;

  bool askToConfirm(QWidget*, const QString& question, const QString&, const QString&) override {
    questions.push_back(question);
    if (onQuestion) onQuestion(question);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// The controls a run must lock, in the window's order.
// What a completed run over the fixture's two files in `folder` says first: both begin with a
// header line, named with the file and the line (the core's words).
inline QString HeaderSkipped(const QString& folder) {
  return QStringLiteral(
             "Line 1 of %1/model_bnds.dat is not read: it is a header line (\"LON LAT Top_Water "
             "Bot_Water Ice Up_sed M...\"); line 1 of %1/model_rho.dat is not read: it is a header "
             "line (\"LON LAT Water Ice Up_sed Mid_sed Low_sed...\"). 1 ")
             .arg(folder) +
         QString::fromUtf8(crustdens::messages::kPairsSkipped);
}

inline const QStringList kInputControls = {
    "txt_bnd",     "btn_bnd",      "txt_dens",     "btn_dens",      "rb_topo",
    "rb_crust",    "txt_etopo",    "btn_etopo",    "rb_etopo",      "rb_bottomwater",
    "chb_ice",     "chb_water",    "chb_upsed",    "chb_midsed",    "chb_lowsed",
    "chb_upcrust", "chb_midcrust", "chb_lowcrust", "chb_undermoho", "cmb_cellsize",
    "txt_region",  "txt_out",      "btn_out",      "txt_gridout",   "btn_gridout"};

template <typename T>
T* Control(const QWidget& form, const QString& name) {
  T* control = form.findChild<T*>(name);
  if (!control) qFatal("no control %s", qPrintable(name));
  return control;
}

inline QLineEdit* Edit(const QWidget& form, const QString& name) { return Control<QLineEdit>(form, name); }
inline QAbstractButton* Button(const QWidget& form, const QString& name) {
  return Control<QAbstractButton>(form, name);
}

// Where the user would click, in the button's coordinates: on the box or the caption of a radio
// button or check box (a click elsewhere in its stretched cell does nothing), the middle of
// anything else.
inline QPoint ClickPoint(const QAbstractButton& button) {
  const bool radio = qobject_cast<const QRadioButton*>(&button) != nullptr;
  if (!radio && !qobject_cast<const QCheckBox*>(&button)) return button.rect().center();
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  return button.style()
      ->subElementRect(radio ? QStyle::SE_RadioButtonClickRect : QStyle::SE_CheckBoxClickRect, &option,
                       &button)
      .center();
}

// A mouse click at the button's ClickPoint.
inline void Press(const QWidget& form, const QString& name) {
  QAbstractButton* button = Button(form, name);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, ClickPoint(*button));
}

// What the window looks like at one moment of a run.
struct Snapshot {
  std::map<QString, bool> enabled;  // kInputControls
  // Of kInputControls, those greyed on their own (a layer switch the options make idle), not
  // only through the panel a run locks.
  std::map<QString, bool> greyedOnTheirOwn;
  QString calcText;
  bool calcEnabled = false;
  QString density;
  QString average;
  int progressMinimum = 0;
  int progressMaximum = 0;
  int progressValue = 0;

  // false: every input is locked; true: none is, each enabled unless greyed on its own.
  bool allInputsEnabled(bool expected) const {
    for (const auto& [name, isEnabled] : enabled) {
      const bool usable = expected && greyedOnTheirOwn.at(name) ? !isEnabled : isEnabled == expected;
      if (!usable) return false;
    }
    return true;
  }
};

inline Snapshot TakeSnapshot(const QWidget& form) {
  Snapshot s;
  for (const QString& name : kInputControls) {
    const QWidget* control = Control<QWidget>(form, name);
    s.enabled[name] = control->isEnabled();
    s.greyedOnTheirOwn[name] = control->testAttribute(Qt::WA_ForceDisabled);
  }
  s.calcText = Button(form, "btn_calc")->text();
  s.calcEnabled = Button(form, "btn_calc")->isEnabled();
  s.density = Edit(form, "txt_density")->text();
  s.average = Edit(form, "txt_average")->text();
  const auto* bar = Control<QProgressBar>(form, "pb_run");
  s.progressMinimum = bar->minimum();
  s.progressMaximum = bar->maximum();
  s.progressValue = bar->value();
  return s;
}

// Clicks Calc and waits until the run has ended; false when it did not end in time.
inline bool RunCalc(crustdens::app::MainWindow& form, int timeoutMs = 60000) {
  bool finished = false;
  const auto connection =
      QObject::connect(&form, &crustdens::app::MainWindow::runFinished, [&finished] { finished = true; });
  Button(form, "btn_calc")->click();
  const bool ended = QTest::qWaitFor([&finished] { return finished; }, timeoutMs);
  QObject::disconnect(connection);
  return ended;
}

// A window whose dialogs and message boxes are the test doubles given back through the two
// arguments, shown on screen; the test waits for it to be exposed.
inline std::unique_ptr<crustdens::app::MainWindow> ShowTestWindow(
    std::shared_ptr<QueuedChooser>& chooser, std::shared_ptr<RecordingPresenter>& presenter) {
  auto form = std::make_unique<crustdens::app::MainWindow>();
  chooser = std::make_shared<QueuedChooser>();
  presenter = std::make_shared<RecordingPresenter>();
  form->setFileChooser(chooser);
  form->setMessagePresenter(presenter);
  form->show();
  return form;
}

}  // namespace crustdens::app::testing
