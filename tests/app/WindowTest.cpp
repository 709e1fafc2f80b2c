// The main window without runs: its controls and their initial states, the arrangement, the
// three open dialogs and the three save dialogs (output file, result grid, map) and the folder
// each starts in, the derived output and result grid paths (typed or chosen boundaries alike), the
// layer switches greyed where they change nothing, with the reason, the results that a changed
// input clears, and Exit.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QtTest>
#include <tuple>

#include "AppTestSupport.h"
#include "app/MapView.h"
#include "app/SwitchWording.h"

using namespace crustdens::app;
using namespace crustdens::app::testing;

namespace {

// Drives a freshly shown main window through its controls and compares what the other controls
// then show. The tables write user actions as Act values, alone or in lists of steps, and
// perform() turns each into a press, key strokes or a queued dialog answer. In those steps the
// chooser hands back the queued answer in place of a real dialog and records the request, so a
// test can check both what was asked and what came of it. Each table row gets its own window, so
// nothing passes from row to row, while the steps within a row build on each other.
enum class Act {
  ChooseBoundaries,  // "..." answered with the argument
  CancelBoundaries,  // "..." cancelled
  ChooseDensities,
  ChooseGrid,
  SelectTopo,  // mouse click on the item
  SelectCrust,
  SelectElevationGrid,
  SelectBottomWater,
  SelectSurfaceColumn,
  SelectModelColumn,
  TypeOutput,  // keyboard into txt_out
  TypeBoundaries,
  TypeGrid,  // keyboard into txt_gridout
  ChooseResultGrid,
  CheckIce,
  CheckWater,
  UncheckUpperCrust,
  TypeDensities,
  TypeElevationGrid,  // keyboard into txt_etopo
  StepCellSize,       // the next size of the cell-size box
};

// One user action and the text that txt_out must hold right after it. A step that must leave the
// output path alone repeats the value of the step before.
struct PathStep {
  Act act;
  // The path to type or to answer the dialog with; actions that only press a button or cancel get
  // an empty one.
  QString argument;
  QString expectedOut;
};

// Expected states of ice and water after one step.
struct SwitchStep {
  // Performed with an empty argument, so only actions that need no path belong in these lists.
  Act act;
  // Ticked and enabled are separate expectations because a greyed box may keep its tick, as the
  // water does after a change to a topo run.
  bool iceChecked;
  bool iceEnabled;
  bool waterChecked;
  bool waterEnabled;
};

}  // namespace

// QFETCH can read a list of steps only if its type is known to Qt's meta-type system. The macro
// has to stand at global scope and after the structs, hence its place behind the closed namespace.
Q_DECLARE_METATYPE(QList<PathStep>)
Q_DECLARE_METATYPE(QList<SwitchStep>)

class WindowTest : public QObject {
  Q_OBJECT

 private:
  // Replaced for every test and table row, so a control pointer taken from it must not be kept
  // beyond the row.
  std::unique_ptr<crustdens::app::MainWindow> form_;
  // Set by ShowTestWindow together with presenter_. Answers are used up in the order they were
  // queued, while the recorded requests pile up during a test, which is why some tests look at the
  // last one.
  std::shared_ptr<QueuedChooser> chooser_;
  std::shared_ptr<RecordingPresenter> presenter_;

  // The controls sit in different parents, such as group boxes and panels, so their own positions
  // cannot be compared. Mapping to the window gives them one common origin.
  QPoint TopLeft(const QString& name) const {
    return Control<QWidget>(*form_, name)->mapTo(form_.get(), QPoint(0, 0));
  }
  // The right() and bottom() of a QRect are the last pixels inside it, so right() < left() below
  // means that two controls share no pixel. A box at 10 with width 5 ends at 14, and a neighbour
  // starting at 15 passes.
  QRect Frame(const QString& name) const {
    return QRect(TopLeft(name), Control<QWidget>(*form_, name)->size());
  }

  // Translates a table action into input on the window. An answer must be queued before its button
  // is pressed, because the dialog is asked during the press. The switch has no default branch, so
  // a compiler that checks enum switches can point out a new Act value without a case.
  void perform(Act act, const QString& argument) {
    switch (act) {
      case Act::ChooseBoundaries:
        chooser_->answers.push_back(argument);
        Press(*form_, "btn_bnd");
        break;
      case Act::CancelBoundaries:
        // An empty optional is how the chooser reports a cancelled dialog, as opposed to a chosen
        // path.
        chooser_->answers.push_back(std::nullopt);
        Press(*form_, "btn_bnd");
        break;
      case Act::ChooseDensities:
        chooser_->answers.push_back(argument);
        Press(*form_, "btn_dens");
        break;
      case Act::ChooseGrid:
        chooser_->answers.push_back(argument);
        Press(*form_, "btn_etopo");
        break;
      case Act::SelectTopo:
        Press(*form_, "rb_topo");
        break;
      case Act::SelectCrust:
        Press(*form_, "rb_crust");
        break;
      case Act::SelectElevationGrid:
        Press(*form_, "rb_etopo");
        break;
      case Act::SelectBottomWater:
        Press(*form_, "rb_bottomwater");
        break;
      case Act::SelectSurfaceColumn:
        Press(*form_, "rb_column_surface");
        break;
      case Act::SelectModelColumn:
        Press(*form_, "rb_column_model");
        break;
      case Act::TypeOutput:
        // Key strokes go in beside the text already there, so the box is emptied first and ends up
        // holding just the argument.
        Edit(*form_, "txt_out")->clear();
        QTest::keyClicks(Edit(*form_, "txt_out"), argument);
        break;
      case Act::TypeBoundaries:
        // The box passes through partial paths while it is typed, for example /n/b before
        // /n/b.dat. The tables state only what must hold after the last key.
        Edit(*form_, "txt_bnd")->clear();
        QTest::keyClicks(Edit(*form_, "txt_bnd"), argument);
        break;
      case Act::TypeGrid:
        Edit(*form_, "txt_gridout")->clear();
        QTest::keyClicks(Edit(*form_, "txt_gridout"), argument);
        break;
      case Act::ChooseResultGrid:
        chooser_->answers.push_back(argument);
        Press(*form_, "btn_gridout");
        break;
      case Act::CheckIce:
        // A press toggles the box, so it ticks only one that is enabled and not yet ticked. On a
        // greyed box it does nothing, which the first step of upperBoundarySwitches counts on.
        Press(*form_, "chb_ice");
        break;
      case Act::UncheckUpperCrust:
        // This box starts ticked, so one press unticks it, but only once a crust run has made it
        // usable.
        Press(*form_, "chb_upcrust");
        break;
      case Act::TypeDensities:
        // Typed without emptying the box first: the tables use this action, and the one for the
        // elevation grid, once per row on a box that is still empty.
        QTest::keyClicks(Edit(*form_, "txt_dens"), argument);
        break;
      case Act::TypeElevationGrid:
        QTest::keyClicks(Edit(*form_, "txt_etopo"), argument);
        break;
      case Act::StepCellSize:
        // Set from code and not with the mouse. It counts as a change only while the box stands at
        // another index, as it does in a new window.
        Control<QComboBox>(*form_, "cmb_cellsize")->setCurrentIndex(1);
        break;
      case Act::CheckWater:
        Press(*form_, "chb_water");
        break;
    }
  }

 private slots:
  // Qt Test calls this before each test function and again before each table row. Waiting until
  // the window is exposed matters because the tests read positions and visibility, which mean
  // little before the window is laid out on the screen.
  void init() {
    form_ = ShowTestWindow(chooser_, presenter_);
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    // None of these tests expects a message to the user, so checking here makes a stray one fail
    // whichever test caused it. The check comes first, and if it fails the old window goes when
    // init() assigns the next one.
    QVERIFY(presenter_->messages.isEmpty());
    form_.reset();
  }

  void windowIdentity() {
    QCOMPARE(form_->objectName(), QString("Form1"));
    QCOMPARE(form_->windowTitle(),
             QString("Crust 1 - densities (calculation volume weighted topo and crust density)"));
    // QCOMPARE allows doubles a relative tolerance, which shrinks to nothing beside zero, so only
    // an exact zero passes.
    QCOMPARE(form_->EarthRadius, 0.0);
    QVERIFY(!form_->runInProgress());
  }

  // One row per control, with the object name doubling as the row name so that a failure names its
  // control.
  void initialStates_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("checked");  // -1: not checkable
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("readOnly");
    // The two defaults describe the common control, enabled and not read-only, so a row spells out
    // only where it departs from that.
    auto row = [](const char* name, const char* cls, const char* text, int checked, bool enabled = true,
                  bool readOnly = false) {
      QTest::newRow(name) << QString(name) << QString(cls) << QString::fromUtf8(text) << checked << enabled
                          << readOnly;
    };
    // A topo run over the grid looks at none of the layer switches: all nine start greyed.
    auto idle = [&row](const char* name, const char* text, int checked) {
      // The last argument greys the box whether or not it is ticked: ice and water start unticked
      // and the other seven ticked, yet all are disabled.
      row(name, "QCheckBox", text, checked, false);
    };
    row("Label1", "QLabel",
        "Input boundaries   ( LON[deg],  LAT[deg], Top_Water, Bot_Water,  Ice, Up_sed,  Mid_sed, "
        "Low_sed, Up_crust, Mid_crust, Moho_depth, UnderMoho)",
        -1);
    row("txt_bnd", "QLineEdit", "", -1);
    row("btn_bnd", "QToolButton", "...", -1);
    row("Label2", "QLabel",
        "Input densities   ( LON[deg], LAT[deg], Water, Ice, Up_sed, Mid_sed, Low_sed, Up_crust, "
        "Mid_crust, Low_crust, Under_Moho) ",
        -1);
    row("txt_dens", "QLineEdit", "", -1);
    row("btn_dens", "QToolButton", "...", -1);
    row("rg1", "QGroupBox", "Density type", -1);
    // Topo density and, further down, the Etopo1 grid are the starting choices. Together they are
    // what greys the nine layer switches below.
    row("rb_topo", "QRadioButton", "Topo density", 1);
    row("rb_crust", "QRadioButton", "Crust density", 0);
    row("Label4", "QLabel", "Upper boundary (ETOPO1 grid)", -1);
    row("txt_etopo", "QLineEdit", "", -1);
    row("btn_etopo", "QToolButton", "...", -1);
    row("rg2", "QGroupBox", "Upper boundary", -1);
    row("rb_etopo", "QRadioButton", "Etopo1 grid (bed or ice)", 1);
    row("rb_bottomwater", "QRadioButton", "Bottom water (CRUST1)", 0);
    idle("chb_ice", "Include ICE layer", 0);
    idle("chb_water", "Include WATER layer", 0);
    idle("chb_upsed", "Include UP_SED", 1);
    idle("chb_midsed", "Include MID_SED", 1);
    idle("chb_lowsed", "Include LOW_SED", 1);
    idle("chb_upcrust", "Include UP_CRUST", 1);
    idle("chb_midcrust", "Include MID_CRUST", 1);
    idle("chb_lowcrust", "Include LOW_CRUST", 1);
    idle("chb_undermoho", "Include UNDER_MOHO layer", 1);
    row("Label20", "QLabel", "Output data file ", -1);
    row("txt_out", "QLineEdit", "", -1);
    row("btn_out", "QToolButton", "...", -1);
    row("Label_gridout", "QLabel", "Result grid (.nc, .tif, .grd; optional)", -1);
    row("txt_gridout", "QLineEdit", "", -1);
    row("btn_gridout", "QToolButton", "...", -1);
    row("Label3", "QLabel", "Volume weighted density [g.cm-3]", -1);
    // The two density boxes are expected to accept typing, unlike the boxes for the cells, the
    // volume and the layers, which are read-only.
    row("txt_density", "QLineEdit", "", -1);
    row("Label5", "QLabel", "Average (no weighted) density [g.cm-3]", -1);
    row("txt_average", "QLineEdit", "", -1);
    row("lbl_cells", "QLabel", "Cells written", -1);
    row("txt_cells", "QLineEdit", "", -1, true, true);
    row("lbl_volume", "QLabel", "Total volume [m3]", -1);
    row("txt_volume", "QLineEdit", "", -1, true, true);
    row("txt_layers", "QLineEdit", "", -1, true, true);
    // The ampersand marks the keyboard shortcut letter and is part of what text() returns, so it
    // has to be in the expected text too.
    row("btn_calc", "QPushButton", "&Calc", -1);
    row("btn_exit", "QPushButton", "E&xit", -1);
  }

  void initialStates() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(int, checked);
    QFETCH(bool, enabled);
    QFETCH(bool, readOnly);
    QWidget* control = Control<QWidget>(*form_, name);
    // className() gives the exact class and not a base, so a subclass put in place of the plain Qt
    // control with its own meta-object would fail here.
    QCOMPARE(QString(control->metaObject()->className()), className);
    QCOMPARE(control->isEnabled(), enabled);
    QVERIFY(control->isVisible());
    // qobject_cast gives null for a control of another class, so each row runs only the checks
    // that suit its control. The read-only column, for instance, is looked at for line edits
    // alone.
    if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
    if (auto* group = qobject_cast<QGroupBox*>(control)) QCOMPARE(group->title(), text);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      QCOMPARE(edit->text(), text);
      QCOMPARE(edit->isReadOnly(), readOnly);
    }
    // QAbstractButton covers tool, push, radio and check buttons alike. A checked value of -1
    // demands a button that cannot be checked, while 0 and 1 demand a checkable one in that state.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      QCOMPARE(button->text(), text);
      QCOMPARE(button->isCheckable(), checked >= 0);
      if (checked >= 0) QCOMPARE(button->isChecked(), checked == 1);
    }
  }

  void radioGroupsHoldTwoItemsInTwoColumns_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("item0");
    QTest::addColumn<QString>("item1");
    QTest::newRow("rg1") << "rg1"
                         << "rb_topo"
                         << "rb_crust";
    QTest::newRow("rg2") << "rg2"
                         << "rb_etopo"
                         << "rb_bottomwater";
    QTest::newRow("rg3") << "rg3"
                         << "rb_column_model"
                         << "rb_column_surface";
  }

  void radioGroupsHoldTwoItemsInTwoColumns() {
    QFETCH(QString, group);
    QFETCH(QString, item0);
    QFETCH(QString, item1);
    auto* box = Control<QGroupBox>(*form_, group);
    // The search covers nested children as well, so a third radio button anywhere inside the group
    // would be noticed. The parent checks that follow make sure the two found are the two named,
    // and that they sit directly in the group.
    QCOMPARE(box->findChildren<QRadioButton*>().size(), 2);
    QCOMPARE(Button(*form_, item0)->parentWidget(), box);
    QCOMPARE(Button(*form_, item1)->parentWidget(), box);
    // Equal tops put both items on one row, and the next line then puts item0 to the left of item1
    // without overlap.
    QCOMPARE(TopLeft(item0).y(), TopLeft(item1).y());
    QVERIFY(Frame(item0).right() < Frame(item1).left());
    // The groups span the width of the path boxes.
    QCOMPARE(Frame(group).left(), Frame("txt_bnd").left());
    QCOMPARE(Frame(group).width(), Frame("txt_bnd").width());
  }

  void arrangement() {
    // The inputs down the left; the map, the results and the buttons down the right.
    const QList<QStringList> topToBottom = {
        {"Label1", "txt_bnd", "Label2", "txt_dens", "rg1", "Label4", "txt_etopo", "rg2", "rg3", "chb_ice",
         "chb_upsed", "chb_upcrust", "chb_undermoho", "Label20", "txt_out", "Label_gridout", "txt_gridout"},
        {"pnl_map", "txt_density", "txt_average", "txt_cells", "txt_volume", "lbl_layers", "txt_layers",
         "btn_calc"}};
    for (const QStringList& column : topToBottom) {
      for (int i = 1; i < column.size(); ++i) {
        // Comparing neighbours is enough to order the whole column, since each control must end
        // above the next one's top. Controls may touch but not overlap.
        QVERIFY2(Frame(column[i - 1]).bottom() < Frame(column[i]).top(),
                 qPrintable(column[i - 1] + " above " + column[i]));
      }
    }
    // This line and the next keep the two halves of the window apart, measured at the path box
    // against the map panel and at a dialog button against the first result label.
    QVERIFY(Frame("txt_bnd").right() < Frame("pnl_map").left());
    QVERIFY(Frame("btn_gridout").right() < Frame("Label3").left());
    // Each "..." button sits on its path box's row, at its right.
    for (const auto& [edit, button] : {std::pair{"txt_bnd", "btn_bnd"},
                                       {"txt_dens", "btn_dens"},
                                       {"txt_etopo", "btn_etopo"},
                                       {"txt_out", "btn_out"},
                                       {"txt_gridout", "btn_gridout"}}) {
      QVERIFY(Frame(edit).right() < Frame(button).left());
      // The box's vertical centre has to fall within the button's height. That tolerates a button
      // somewhat taller or shorter than its box, where comparing the tops would not.
      QVERIFY(Frame(button).top() <= Frame(edit).center().y());
      QVERIFY(Frame(edit).center().y() <= Frame(button).bottom());
    }
    // All five path boxes have one width and one left edge.
    for (const char* edit : {"txt_dens", "txt_etopo", "txt_out", "txt_gridout"}) {
      QCOMPARE(Frame(edit).left(), Frame("txt_bnd").left());
      QCOMPARE(Frame(edit).width(), Frame("txt_bnd").width());
    }
    // The nine switches in four rows, each caption on the left of its box.
    const QList<QStringList> rows = {{"chb_ice", "chb_water"},
                                     {"chb_upsed", "chb_midsed", "chb_lowsed"},
                                     {"chb_upcrust", "chb_midcrust", "chb_lowcrust"},
                                     {"chb_undermoho"}};
    for (const QStringList& row : rows) {
      for (int i = 0; i < row.size(); ++i) {
        // Each switch is compared with the first of its row, so the whole row must share one top
        // edge.
        QCOMPARE(TopLeft(row[i]).y(), TopLeft(row.front()).y());
        if (i > 0) QVERIFY(Frame(row[i - 1]).right() < Frame(row[i]).left());
        // Right-to-left layout is what puts the caption on the left of a check box, as Qt draws
        // the tick box at the leading side.
        QCOMPARE(Control<QWidget>(*form_, row[i])->layoutDirection(), Qt::RightToLeft);
      }
    }
    // Result boxes with their labels on their left, in one column.
    for (const auto& [label, box] : {std::pair{"Label3", "txt_density"},
                                     {"Label5", "txt_average"},
                                     {"lbl_cells", "txt_cells"},
                                     {"lbl_volume", "txt_volume"}}) {
      QVERIFY(Frame(label).right() < Frame(box).left());
      // As with the dialog buttons, the label's centre must lie within the box's height, so the
      // two may differ in height.
      QVERIFY(Frame(box).top() <= Frame(label).center().y());
      QVERIFY(Frame(label).center().y() <= Frame(box).bottom());
      // The first pass compares the density box with itself; the other three passes make the
      // column.
      QCOMPARE(Frame(box).left(), Frame("txt_density").left());
    }
    // Calc and Exit side by side at the bottom right, Exit rightmost.
    QCOMPARE(Frame("btn_calc").top(), Frame("btn_exit").top());
    QVERIFY(Frame("btn_calc").right() < Frame("btn_exit").left());
    // Allows for the layout margin without fixing its size: in a window 1000 wide, a button ending
    // at pixel 980 leaves 20 and passes, while one ending at 970 leaves 30 and fails.
    QVERIFY(form_->width() - Frame("btn_exit").right() < 30);
    QVERIFY(form_->height() - Frame("btn_exit").bottom() < 30);
    QVERIFY(Frame("btn_calc").left() > Frame("txt_bnd").right());
  }

  // The three open dialogs and the two save dialogs (output file, result grid).
  void fileDialogs_data() {
    // Each row gives a button, the box its path goes to, whether it asks to save, and the texts
    // that the dialog request must carry. The suffix is given without its dot.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("boundaries") << "btn_bnd"
                                << "txt_bnd" << false << "Open input boundaries (LON, LAT, bnd, ...)"
                                << "Data (*.dat);;All files (*)"
                                << "dat";
    QTest::newRow("densities") << "btn_dens"
                               << "txt_dens" << false << "Open input densities (LON, LAT, bnd, ...)"
                               << "Data (*.dat);;All files (*)"
                               << "dat";
    QTest::newRow("grid") << "btn_etopo"
                          << "txt_etopo" << false << "Open upper boundary (Etopo1 grid)"
                          << "Grids (*.grd *.asc *.nc *.cdf *.tif *.tiff *.vrt);;All files (*)"
                          << "grd";
    QTest::newRow("output") << "btn_out"
                            << "txt_out" << true << "Save output data file"
                            << "Data (*.dat);;All files (*)"
                            << "dat";
    QTest::newRow("result grid")
        << "btn_gridout"
        << "txt_gridout" << true << "Save result grid"
        << "netCDF grid (*.nc);;GeoTIFF (*.tif *.tiff);;Surfer 7 grid (*.grd);;All files (*)"
        << "nc";
  }

  void fileDialogs() {
    QFETCH(QString, button);
    QFETCH(QString, target);
    QFETCH(bool, save);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    // A known text, so that a cancelled dialog that cleared or replaced the box would show.
    Edit(*form_, target)->setText("before");
    // Cancelled first: nothing changes; then confirmed: the path lands in its box.
    chooser_->answers = {std::nullopt, QString("/data/chosen file.x")};
    Press(*form_, button);
    QCOMPARE(Edit(*form_, target)->text(), QString("before"));
    Press(*form_, button);
    QCOMPARE(Edit(*form_, target)->text(), QString("/data/chosen file.x"));
    // Open and save requests are different types, so the three texts of each are copied into a
    // common tuple and compared by one loop.
    std::vector<std::tuple<QString, QString, QString>> asked;
    for (const OpenFileRequest& r : chooser_->requests)
      asked.emplace_back(r.title, r.nameFilter, r.defaultSuffix);
    for (const SaveFileRequest& r : chooser_->saveRequests) {
      asked.emplace_back(r.title, r.nameFilter, r.defaultSuffix);
    }
    // Two requests of the expected kind here, and two in all on the next line, together mean that
    // no request of the other kind was made.
    QCOMPARE(save ? chooser_->saveRequests.size() : chooser_->requests.size(), std::size_t{2});
    QCOMPARE(asked.size(), std::size_t{2});
    // The cancelled request has to carry the same texts as the confirmed one.
    for (const auto& request : asked) QVERIFY(request == std::tuple(title, filter, suffix));
  }

  // A result grid path of the derived form (the output path's name with the grid's extension)
  // follows the boundaries file, typed or chosen, and the density type as the output path does,
  // keeping its own extension; any other path stays as the user typed or chose it; an empty box
  // (no grid) stays empty.
  void resultGridPath_data() {
    // Steps and grids run side by side, one grid text for each step, so a row needs as many
    // entries in the one as in the other.
    QTest::addColumn<QList<PathStep>>("steps");
    QTest::addColumn<QStringList>("grids");  // txt_gridout after each step
    QTest::newRow("empty stays empty")
        << QList<PathStep>{{Act::ChooseBoundaries, "/m/b.dat", "/m/b_topo_out.dat"},
                           {Act::SelectCrust, {}, "/m/b_crust_out.dat"}}
        << QStringList{"", ""};
    // The typed /m/b_topo_out.nc is the output path with another extension, so it counts as
    // derived. Choosing the crust turns it into /m/b_crust_out.nc, and the new boundaries file
    // into /n/model_crust_out.nc.
    QTest::newRow("derived form follows type and boundaries")
        << QList<PathStep>{{Act::ChooseBoundaries, "/m/b.dat", "/m/b_topo_out.dat"},
                           {Act::TypeGrid, "/m/b_topo_out.nc", "/m/b_topo_out.dat"},
                           {Act::SelectCrust, {}, "/m/b_crust_out.dat"},
                           {Act::ChooseBoundaries, "/n/model.txt", "/n/model_crust_out.dat"},
                           {Act::SelectTopo, {}, "/n/model_topo_out.dat"}}
        << QStringList{"", "/m/b_topo_out.nc", "/m/b_crust_out.nc", "/n/model_crust_out.nc",
                       "/n/model_topo_out.nc"};
    // With no boundaries file the output path is just _crust_out.dat, and _crust_out.tif already
    // matches it. The tif ending must then survive both the new file and the new type.
    QTest::newRow("derived form keeps its extension")
        << QList<PathStep>{{Act::SelectCrust, {}, "_crust_out.dat"},
                           {Act::TypeGrid, "_crust_out.tif", "_crust_out.dat"},
                           {Act::ChooseBoundaries, "/m/b.dat", "/m/b_crust_out.dat"},
                           {Act::SelectTopo, {}, "/m/b_topo_out.dat"}}
        << QStringList{"", "_crust_out.tif", "/m/b_crust_out.tif", "/m/b_topo_out.tif"};
    QTest::newRow("derived form follows a typed boundaries path")
        << QList<PathStep>{{Act::ChooseBoundaries, "/m/a.dat", "/m/a_topo_out.dat"},
                           {Act::ChooseResultGrid, "/m/a_topo_out.grd", "/m/a_topo_out.dat"},
                           {Act::TypeBoundaries, "/n/b.dat", "/n/b_topo_out.dat"},
                           {Act::SelectCrust, {}, "/n/b_crust_out.dat"}}
        << QStringList{"", "/m/a_topo_out.grd", "/n/b_topo_out.grd", "/n/b_crust_out.grd"};
    // This path never matches the output path, so none of the later changes of type or boundaries
    // may touch it.
    QTest::newRow("typed path stays")
        << QList<PathStep>{{Act::ChooseBoundaries, "/m/b.dat", "/m/b_topo_out.dat"},
                           {Act::TypeGrid, "/data/result grid.nc", "/m/b_topo_out.dat"},
                           {Act::SelectCrust, {}, "/m/b_crust_out.dat"},
                           {Act::TypeBoundaries, "/n/model.txt", "/n/model_crust_out.dat"},
                           {Act::ChooseBoundaries, "/m/b.dat", "/m/b_crust_out.dat"},
                           {Act::SelectTopo, {}, "/m/b_topo_out.dat"}}
        << QStringList{"",
                       "/data/result grid.nc",
                       "/data/result grid.nc",
                       "/data/result grid.nc",
                       "/data/result grid.nc",
                       "/data/result grid.nc"};
    // /r/b_topo_out.nc has the derived file name but lies in another folder, so it is the user's
    // own. /m/b_crust_out matches the output path but for the missing extension, and that too
    // leaves it alone.
    QTest::newRow("chosen path stays, also one without extension")
        << QList<PathStep>{{Act::ChooseBoundaries, "/m/b.dat", "/m/b_topo_out.dat"},
                           {Act::ChooseResultGrid, "/r/b_topo_out.nc", "/m/b_topo_out.dat"},
                           {Act::SelectCrust, {}, "/m/b_crust_out.dat"},
                           {Act::TypeGrid, "/m/b_crust_out", "/m/b_crust_out.dat"},
                           {Act::SelectTopo, {}, "/m/b_topo_out.dat"}}
        << QStringList{"", "/r/b_topo_out.nc", "/r/b_topo_out.nc", "/m/b_crust_out", "/m/b_crust_out"};
    // No step here changes the boundaries or the type, so the output path is not derived at all
    // and stays empty throughout.
    QTest::newRow("left alone by densities, grid and upper boundary")
        << QList<PathStep>{{Act::TypeGrid, "/data/mine.nc", ""},
                           {Act::ChooseDensities, "/m/rho.dat", ""},
                           {Act::ChooseGrid, "/m/etopo.grd", ""},
                           {Act::SelectBottomWater, {}, ""}}
        << QStringList{"/data/mine.nc", "/data/mine.nc", "/data/mine.nc", "/data/mine.nc"};
  }

  void resultGridPath() {
    QFETCH(QList<PathStep>, steps);
    QFETCH(QStringList, grids);
    for (int i = 0; i < steps.size(); ++i) {
      perform(steps[i].act, steps[i].argument);
      // The output path is checked before the grid path in every step, since the grid path is
      // judged against it. This also shows that filling the grid box does not move the output
      // path.
      QVERIFY2(Edit(*form_, "txt_out")->text() == steps[i].expectedOut,
               qPrintable(QString("step %1").arg(i)));
      QVERIFY2(Edit(*form_, "txt_gridout")->text() == grids[i],
               qPrintable(
                   QString("step %1: txt_gridout is '%2'").arg(i).arg(Edit(*form_, "txt_gridout")->text())));
    }
  }

  // Each "..." dialog starts in the folder of its box's path: the path's own folder when it
  // exists, the working folder (no folder given) when the box is empty or its folder is gone.
  void dialogsStartInTheFolderOfTheirPath_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("save");
    // Only the first entry names the tuple type; the others can then be plain brace lists. The
    // button's name serves as the row name.
    for (const auto& [button, target, save] : {std::tuple{"btn_bnd", "txt_bnd", false},
                                               {"btn_dens", "txt_dens", false},
                                               {"btn_etopo", "txt_etopo", false},
                                               {"btn_out", "txt_out", true},
                                               {"btn_gridout", "txt_gridout", true}}) {
      QTest::newRow(button) << QString(button) << QString(target) << save;
    }
  }

  void dialogsStartInTheFolderOfTheirPath() {
    QFETCH(QString, button);
    QFETCH(QString, target);
    QFETCH(bool, save);
    // The folder and all in it are removed when this object goes out of scope, so it has to
    // outlive the dialogs below.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir("sub"));
    const QString sub = QDir(folder.path()).absoluteFilePath("sub");
    // Each case pairs a path put in the box with the folder the dialog must be asked to start in.
    // An empty folder stands for the working folder.
    const QList<std::pair<QString, QString>> cases = {
        {sub + "/model.dat", sub},                                          // the file need not exist
        {"", ""},                                                           // empty box
        {folder.filePath("gone/model.dat"), ""},                            // folder missing
        {QDir(QDir::currentPath()).relativeFilePath(sub + "/x.nc"), sub}};  // relative to the working folder
    for (const auto& [path, expected] : cases) {
      Edit(*form_, target)->setText(path);
      Press(*form_, button);  // nothing queued: cancelled
      // The requests pile up over the loop, so the last one belongs to the press just made. Open
      // and save requests are kept in separate lists.
      const QString asked = save ? chooser_->saveRequests.back().folder : chooser_->requests.back().folder;
      QVERIFY2(asked == expected, qPrintable(path + " -> " + asked));
    }
    QFileDialog dialog;
    // So far only the request was checked. From here on real dialog objects are configured, to see
    // that the folder in the request, its fourth field, reaches Qt.
    ConfigureOpenDialog(dialog, {"Open", "Data (*.dat)", "dat", sub});
    // Canonical paths resolve symbolic links, so a temporary folder reached through a link still
    // compares equal.
    QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(sub).canonicalPath());
    QFileDialog saveDialog;
    ConfigureSaveDialog(saveDialog, {"Save", "Data (*.dat)", "dat", sub});
    QCOMPARE(QDir(saveDialog.directory()).canonicalPath(), QDir(sub).canonicalPath());
  }

  void gridDialogListsEveryGridAndAllFiles() {
    QFileDialog dialog;
    // The request leaves out the folder. The double semicolon separates two filters, and Qt must
    // list them as two entries with every grid extension still in the first.
    ConfigureOpenDialog(dialog, {"Open upper boundary (Etopo1 grid)",
                                 "Grids (*.grd *.asc *.nc *.cdf *.tif *.tiff *.vrt);;All files (*)", "grd"});
    QCOMPARE(dialog.nameFilters(),
             (QStringList{"Grids (*.grd *.asc *.nc *.cdf *.tif *.tiff *.vrt)", "All files (*)"}));
  }

  // "Save map..." starts beside the output file, not where the inputs were chosen.
  void mapDialogStartsInTheOutputsFolder() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir("out"));
    const QString out = QDir(folder.path()).absoluteFilePath("out");
    // Set before the output path on purpose: a change of the boundaries derives the output path
    // anew and would overwrite the one set on the next line. The inputs folder is never created.
    Edit(*form_, "txt_bnd")->setText(folder.filePath("inputs/bnds.dat"));
    Edit(*form_, "txt_out")->setText(out + "/bnds_topo_out.dat");
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Gives the window a small map to save, so no run is needed.
    Control<MapView>(*form_, "lbl_map")->showMap(image);
    chooser_->answers = {out + "/map.png"};
    // Called directly, so this covers the saving itself and not the control that starts it.
    form_->saveMap();
    QCOMPARE(chooser_->saveRequests.size(), std::size_t{1});
    const SaveFileRequest& asked = chooser_->saveRequests.front();
    QCOMPARE(asked.title, QString("Save density map"));
    QCOMPARE(asked.nameFilter, QString("PNG image (*.png);;JPEG image (*.jpg *.jpeg);;All files (*)"));
    QCOMPARE(asked.folder, out);
    // The picture is read back from disk. A missing or unreadable file would give an image of 0 x
    // 0 instead of 8 x 4, so equal sizes show that it was really written.
    QCOMPARE(QImage(out + "/map.png").size(), image.size());
  }

  void openDialogTakesOnlyExistingFiles() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString existing = folder.filePath("bnds.dat");
    QFile file(existing);
    // Opening for writing creates the file, and it stays empty, as the dialog looks at whether it
    // exists and not at its contents.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString currentBefore = QDir::currentPath();
    // If the test already ran in the temporary folder, the last check of this test could not tell
    // whether choosing a file had moved the working folder.
    QVERIFY(currentBefore != folder.path());

    QFileDialog dialog;
    // Starts the dialog away from the temporary folder; the files below are selected by their full
    // paths.
    dialog.setDirectory("/");
    ConfigureOpenDialog(dialog, {"Open input boundaries (LON, LAT, bnd, ...)", "Data (*.dat)", "dat"});
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // the widget dialog, on every desktop
    QCOMPARE(dialog.windowTitle(), QString("Open input boundaries (LON, LAT, bnd, ...)"));
    QCOMPARE(dialog.nameFilters(), QStringList{"Data (*.dat)"});
    QCOMPARE(dialog.defaultSuffix(), QString("dat"));
    QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);

    // Qt refuses a missing file with a warning box of its own; the box is read and closed.
    for (const QString& missing : {QString("missing.dat"), QString("missing")}) {
      QString warning;
      // accept() does not return while the warning box is open, so the timer that reads and closes
      // the box has to be set before it.
      QTimer::singleShot(0, [&warning] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          warning = box->text();
          box->reject();
        }
      });
      dialog.selectFile(folder.filePath(missing));
      // QFileDialog declares accept() as protected, while in QDialog it is public. Calling it
      // through the base class still runs the dialog's own version, because it is virtual.
      static_cast<QDialog&>(dialog).accept();  // QFileDialog::accept, the button's check
      QVERIFY(dialog.result() != QDialog::Accepted);
      QVERIFY2(warning.contains(missing), qPrintable(warning));
    }

    dialog.selectFile(existing);
    static_cast<QDialog&>(dialog).accept();  // QFileDialog::accept, the button's check
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedFiles(), QStringList{existing});
    // Relative paths are resolved against the working folder, so browsing to a file elsewhere must
    // not change what such a path means.
    QCOMPARE(QDir::currentPath(), currentBefore);
  }

  void outputPath_data() {
    QTest::addColumn<QList<PathStep>>("steps");
    // The .dat ending is dropped and the type's ending added, so D:\m\bnds.dat gives
    // D:\m\bnds_topo_out.dat. Going back to topo must bring back the first path and not stack a
    // second ending on it.
    QTest::newRow("boundaries chosen, type switched back and forth")
        << QList<PathStep>{{Act::ChooseBoundaries, "D:\\m\\bnds.dat", "D:\\m\\bnds_topo_out.dat"},
                           {Act::SelectCrust, {}, "D:\\m\\bnds_crust_out.dat"},
                           {Act::SelectTopo, {}, "D:\\m\\bnds_topo_out.dat"}};
    QTest::newRow("extension replaced") << QList<PathStep>{
        {Act::ChooseBoundaries, "C:\\data\\model_bnds.dat", "C:\\data\\model_bnds_topo_out.dat"}};
    // The only dot is in the folder name run.2. Cutting at it would give /data/run_topo_out.dat,
    // so the extension has to be looked for in the file name alone.
    QTest::newRow("dot in a folder name, no extension")
        << QList<PathStep>{{Act::ChooseBoundaries, "/data/run.2/bnds", "/data/run.2/bnds_topo_out.dat"},
                           {Act::SelectCrust, {}, "/data/run.2/bnds_crust_out.dat"}};
    // Without a boundaries path the output is the bare ending; the file chosen later must then use
    // the crust ending that is already selected.
    QTest::newRow("crust selected before choosing") << QList<PathStep>{
        {Act::SelectCrust, {}, "_crust_out.dat"}, {Act::ChooseBoundaries, "/m/b.txt", "/m/b_crust_out.dat"}};
    QTest::newRow("empty boundaries path")
        << QList<PathStep>{{Act::SelectCrust, {}, "_crust_out.dat"}, {Act::SelectTopo, {}, "_topo_out.dat"}};
    // A change of type derives the path from the boundaries again, so what the user typed in the
    // output box does not last.
    QTest::newRow("typed output overwritten by a type change")
        << QList<PathStep>{{Act::ChooseBoundaries, "/m/b.dat", "/m/b_topo_out.dat"},
                           {Act::TypeOutput, "/tmp/mine.dat", "/tmp/mine.dat"},
                           {Act::SelectCrust, {}, "/m/b_crust_out.dat"}};
    QTest::newRow("typed output overwritten by choosing boundaries") << QList<PathStep>{
        {Act::TypeOutput, "mine.dat", "mine.dat"}, {Act::ChooseBoundaries, "/m/b.dat", "/m/b_topo_out.dat"}};
    QTest::newRow("densities or grid chosen leave it alone")
        << QList<PathStep>{{Act::ChooseBoundaries, "/m/b.dat", "/m/b_topo_out.dat"},
                           {Act::TypeOutput, "keep.dat", "keep.dat"},
                           {Act::ChooseDensities, "/m/rho.dat", "keep.dat"},
                           {Act::ChooseGrid, "/m/etopo.grd", "keep.dat"}};
    // Pressing the item that is already selected is no change of type, so the typed path stays.
    // The change to crust in the middle shows that a real one still replaces it.
    QTest::newRow("same item re-selected changes nothing")
        << QList<PathStep>{{Act::ChooseBoundaries, "/m/b.dat", "/m/b_topo_out.dat"},
                           {Act::TypeOutput, "typed.dat", "typed.dat"},
                           {Act::SelectTopo, {}, "typed.dat"},
                           {Act::SelectCrust, {}, "/m/b_crust_out.dat"},
                           {Act::TypeOutput, "again.dat", "again.dat"},
                           {Act::SelectCrust, {}, "again.dat"}};
    QTest::newRow("upper boundary choice leaves it alone")
        << QList<PathStep>{{Act::ChooseBoundaries, "/m/b.dat", "/m/b_topo_out.dat"},
                           {Act::TypeOutput, "typed.dat", "typed.dat"},
                           {Act::SelectBottomWater, {}, "typed.dat"},
                           {Act::SelectElevationGrid, {}, "typed.dat"}};
    QTest::newRow("cancelled dialog changes nothing")
        << QList<PathStep>{{Act::ChooseBoundaries, "/m/b.dat", "/m/b_topo_out.dat"},
                           {Act::TypeOutput, "typed.dat", "typed.dat"},
                           {Act::CancelBoundaries, {}, "typed.dat"}};
    // The second boundaries path is typed over an output path of the user's own, which must give
    // way just as it does when a file is chosen.
    QTest::newRow("typed boundaries path derives as a chosen one")
        << QList<PathStep>{{Act::TypeBoundaries, "/m/typed.dat", "/m/typed_topo_out.dat"},
                           {Act::SelectCrust, {}, "/m/typed_crust_out.dat"},
                           {Act::TypeOutput, "mine.dat", "mine.dat"},
                           {Act::TypeBoundaries, "/n/b.txt", "/n/b_crust_out.dat"}};
  }

  void outputPath() {
    QFETCH(QList<PathStep>, steps);
    for (int i = 0; i < steps.size(); ++i) {
      // Taken before every step but needed only for the cancelled dialog, which must leave the
      // boundaries box as it was.
      const QString boundariesBefore = Edit(*form_, "txt_bnd")->text();
      perform(steps[i].act, steps[i].argument);
      QVERIFY2(Edit(*form_, "txt_out")->text() == steps[i].expectedOut,
               qPrintable(QString("step %1: txt_out is '%2'").arg(i).arg(Edit(*form_, "txt_out")->text())));
      if (steps[i].act == Act::CancelBoundaries) {
        QCOMPARE(Edit(*form_, "txt_bnd")->text(), boundariesBefore);
      }
    }
  }

  // The column choice is the grid's: greyed, and not the run's, with the bottom of the water.
  void columnChoiceIsTheGrids() {
    perform(Act::SelectSurfaceColumn, {});
    QCOMPARE(form_->currentOptions().column, crustdens::ColumnTop::Surface);
    perform(Act::SelectBottomWater, {});
    // The surface item is greyed but still selected. The options must therefore take the model's
    // column because of the upper boundary, and not simply read which item is ticked.
    QVERIFY(!Button(*form_, "rb_column_surface")->isEnabled());
    QCOMPARE(form_->currentOptions().column, crustdens::ColumnTop::Model);
    perform(Act::SelectElevationGrid, {});
    QVERIFY(Button(*form_, "rb_column_surface")->isEnabled());
    // The earlier choice counts again without another press, so greying it must not have reset it.
    QCOMPARE(form_->currentOptions().column, crustdens::ColumnTop::Surface);
  }

  void upperBoundarySwitches_data() {
    QTest::addColumn<QList<SwitchStep>>("steps");
    // The first press lands on a greyed box and must change nothing. Choosing the crust alone does
    // not free ice or water, as the grid is still the upper boundary; the bottom of the water
    // does.
    QTest::newRow("a topo run over the grid looks at neither; bottom water frees them in a crust run")
        << QList<SwitchStep>{{Act::CheckIce, false, false, false, false},
                             {Act::SelectCrust, false, false, false, false},
                             {Act::SelectBottomWater, false, true, false, true},
                             {Act::CheckIce, true, true, false, true},
                             {Act::CheckWater, true, true, true, true}};
    // Going to the grid takes away both ticks as well as greying the boxes. Coming back frees them
    // but does not restore the ticks.
    QTest::newRow("grid after bottom water clears and greys, bottom water frees them unchecked")
        << QList<SwitchStep>{{Act::SelectCrust, false, false, false, false},
                             {Act::SelectBottomWater, false, true, false, true},
                             {Act::CheckIce, true, true, false, true},
                             {Act::CheckWater, true, true, true, true},
                             {Act::SelectElevationGrid, false, false, false, false},
                             {Act::SelectBottomWater, false, true, false, true},
                             {Act::CheckWater, false, true, true, true}};
    // The surface column frees the ice alone, while the water stays greyed. Returning to the
    // model's column unticks the ice again.
    QTest::newRow("the grid's surface on every layer keeps the ice, greyed again with the model's column")
        << QList<SwitchStep>{{Act::SelectCrust, false, false, false, false},
                             {Act::SelectSurfaceColumn, false, true, false, false},
                             {Act::CheckIce, true, true, false, false},
                             {Act::SelectModelColumn, false, false, false, false}};
    // In a topo run with bottom water the ice is usable and the water is not. The water ticked in
    // the crust run keeps its tick when the type goes back, unlike a change to the grid, which
    // clears it.
    QTest::newRow("a topo run keeps a switched-on water greyed, as it was")
        << QList<SwitchStep>{{Act::SelectBottomWater, false, true, false, false},
                             {Act::CheckIce, true, true, false, false},
                             {Act::SelectCrust, true, true, false, true},
                             {Act::CheckWater, true, true, true, true},
                             {Act::SelectTopo, true, true, true, false}};
    // Both groups are pressed on their selected item. Treating that as a change could clear the
    // ticked ice, which must stay.
    QTest::newRow("re-selecting the selected item changes nothing")
        << QList<SwitchStep>{{Act::SelectCrust, false, false, false, false},
                             {Act::SelectBottomWater, false, true, false, true},
                             {Act::CheckIce, true, true, false, true},
                             {Act::SelectBottomWater, true, true, false, true},
                             {Act::SelectCrust, true, true, false, true}};
  }

  void upperBoundarySwitches() {
    QFETCH(QList<SwitchStep>, steps);
    auto* ice = Control<QCheckBox>(*form_, "chb_ice");
    auto* water = Control<QCheckBox>(*form_, "chb_water");
    for (int i = 0; i < steps.size(); ++i) {
      perform(steps[i].act, {});
      const QString where = QString("step %1").arg(i);
      // The step number is passed as the failure text, because the actions of a row share one row
      // name.
      QVERIFY2(ice->isChecked() == steps[i].iceChecked, qPrintable(where));
      QVERIFY2(ice->isEnabled() == steps[i].iceEnabled, qPrintable(where));
      QVERIFY2(water->isChecked() == steps[i].waterChecked, qPrintable(where));
      QVERIFY2(water->isEnabled() == steps[i].waterEnabled, qPrintable(where));
    }
  }

  // Every switch the run would not look at is greyed, its tooltip saying why in the window's
  // words; the others are usable and carry no such tooltip.
  void idleSwitchesAreGreyedWithTheReason_data() {
    QTest::addColumn<bool>("crust");
    QTest::addColumn<bool>("surfaceColumn");
    QTest::addColumn<bool>("bottomWater");
    QTest::addColumn<QStringList>("usable");
    QTest::addColumn<QString>("why");
    // The order matters to the rows below: mid(1) leaves out the water, and mid(2) leaves out the
    // water and the ice.
    const QStringList all = {"chb_water",   "chb_ice",      "chb_upsed",    "chb_midsed",   "chb_lowsed",
                             "chb_upcrust", "chb_midcrust", "chb_lowcrust", "chb_undermoho"};
    const QString topoOnlyIce =
        "Changes nothing here: a topo density run counts UP_SED to UP_CRUST wherever they lie above sea "
        "level; of the layer switches only ICE counts.";
    // The empty list means that none of the nine switches is usable, so each must carry the reason
    // as its tooltip.
    QTest::newRow("topo, grid")
        << false << false << false << QStringList{}
        << "Changes nothing here: a topo density run on the Etopo1 grid counts all of "
           "the relief above sea level, whatever the layer switches say.";
    QTest::newRow("topo, grid surface on every layer")
        << false << true << false << QStringList{"chb_ice"} << topoOnlyIce;
    QTest::newRow("topo, bottom water") << false << false << true << QStringList{"chb_ice"} << topoOnlyIce;
    QTest::newRow("crust, grid")
        << true << false << false << all.mid(2)
        << "Changes nothing here: the Etopo1 grid's surface replaces the water and the ice.";
    QTest::newRow("crust, grid surface on every layer")
        << true << true << false << all.mid(1)
        << "Changes nothing here: with the grid surface on every layer the water never counts.";
    // All the switches are usable here, so the reason is never compared and is left empty.
    QTest::newRow("crust, bottom water") << true << false << true << all << QString();
  }

  void idleSwitchesAreGreyedWithTheReason() {
    QFETCH(bool, crust);
    QFETCH(bool, surfaceColumn);
    QFETCH(bool, bottomWater);
    QFETCH(QStringList, usable);
    QFETCH(QString, why);
    // A new window starts with topo, the model's column and the grid, so only departures from that
    // are performed. No row asks for both the surface column and bottom water, which would grey
    // the column choice.
    if (crust) perform(Act::SelectCrust, {});
    if (surfaceColumn) perform(Act::SelectSurfaceColumn, {});
    if (bottomWater) perform(Act::SelectBottomWater, {});
    for (QCheckBox* layer : Control<QWidget>(*form_, "pnl_layers")->findChildren<QCheckBox*>()) {
      const bool expected = usable.contains(layer->objectName());
      QVERIFY2(layer->isEnabled() == expected, qPrintable(layer->objectName()));
      // A usable switch must have no tooltip at all, so a reason left over from an earlier state
      // would fail here.
      QCOMPARE(layer->toolTip(), expected ? QString() : why);
    }
  }

  // Results, bar and map panel as a completed run leaves them; then one change. Every change of
  // an input, the type, the upper boundary, a layer or the cell size clears the results and the
  // bar, and the map, which stays, no longer passes for the map of the inputs shown; the output
  // paths are not inputs of the results.
  void changedInputClearsTheResults_data() {
    // Actions are stored as plain integers because Act is not declared as a Qt meta-type; the test
    // casts them back.
    QTest::addColumn<int>("setup");  // done before the results are shown; -1: nothing
    QTest::addColumn<int>("act");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("clears");
    auto row = [](const char* name, Act act, const char* argument, bool clears, int setup = -1) {
      QTest::newRow(name) << setup << static_cast<int>(act) << QString(argument) << clears;
    };
    row("boundaries typed", Act::TypeBoundaries, "/m/b.dat", true);
    row("boundaries chosen", Act::ChooseBoundaries, "/m/b.dat", true);
    row("densities typed", Act::TypeDensities, "x", true);
    row("densities chosen", Act::ChooseDensities, "/m/rho.dat", true);
    row("grid typed", Act::TypeElevationGrid, "g", true);
    row("grid chosen", Act::ChooseGrid, "/m/etopo.grd", true);
    row("type", Act::SelectCrust, "", true);
    row("upper boundary", Act::SelectBottomWater, "", true);
    row("column", Act::SelectSurfaceColumn, "", true);
    // Switches the run looks at: ice below the bottom of the water, the upper crust in a crust run.
    row("ice switch", Act::CheckIce, "", true, static_cast<int>(Act::SelectBottomWater));
    // In the topo run that a new window starts with, this switch is greyed and a press would do
    // nothing, so the crust has to be selected first.
    row("upper crust switch", Act::UncheckUpperCrust, "", true, static_cast<int>(Act::SelectCrust));
    row("cell size", Act::StepCellSize, "", true);
    row("output path typed", Act::TypeOutput, "/m/other.dat", false);
    row("result grid typed", Act::TypeGrid, "/m/other.nc", false);
    // A press on the selected type, like a cancelled dialog in the next row, changes no input, so
    // the results still belong to what is shown.
    row("type re-selected", Act::SelectTopo, "", false);
    row("boundaries dialog cancelled", Act::CancelBoundaries, "", false);
  }

  void changedInputClearsTheResults() {
    QFETCH(int, setup);
    QFETCH(int, act);
    QFETCH(QString, argument);
    QFETCH(bool, clears);
    auto* map = Control<MapView>(*form_, "lbl_map");
    auto* panel = Control<QGroupBox>(*form_, "pnl_map");
    auto* bar = Control<QProgressBar>(*form_, "pb_run");
    // Done before the results are filled in, since the setup changes an input itself and would
    // clear them.
    if (setup >= 0) perform(static_cast<Act>(setup), {});
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    map->showMap(image);
    panel->setTitle("Density map");
    const QStringList boxes = {"txt_density", "txt_average", "txt_cells", "txt_volume", "txt_layers"};
    // The state after a run is put together by hand. Any text will do, as the test only asks
    // whether a box is empty afterwards.
    for (const QString& box : boxes) Edit(*form_, box)->setText("2.5");
    bar->setValue(1000);

    perform(static_cast<Act>(act), argument);

    // One comparison covers both kinds of row: the boxes must be empty where the action clears,
    // and still filled where it does not.
    for (const QString& box : boxes) QVERIFY2(Edit(*form_, box)->text().isEmpty() == clears, qPrintable(box));
    QCOMPARE(bar->value(), clears ? 0 : 1000);
    QCOMPARE(panel->title(), clears ? QString("Density map of earlier inputs") : QString("Density map"));
    // The map is kept in either case; where the inputs changed, only the panel's title tells that
    // it is older.
    QVERIFY(map->hasMap());
  }

  void exitClosesTheWindow() {
    // Checked first, so that the last check shows an effect of the press and not a window that was
    // never visible.
    QVERIFY(form_->isVisible());
    Press(*form_, "btn_exit");
    QVERIFY(!form_->isVisible());
  }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
