// Calc with the real density engine on the small fixture in tests/data/app: the output file,
// the two result boxes (in the system locale), the messages in order, the path checks, the
// locked controls, and the optional result grid as GDAL reads it. The expected densities come
// from a closed formula for the layer volumes (flat-faced triangles on a sphere, two per cell),
// not from the engine's geometry code.
#include <gdal.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest/QtTest>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "AppTestSupport.h"
#include "app/MapView.h"
#include "app/ResultGridFile.h"
#include "app/ResultText.h"
#include "density/RunEngine.h"
#include "map/DensityMap.h"
#include "map/MapCollector.h"
#include "output/WrittenCells.h"

using namespace crustdens;
using crustdens::app::FormatResult;
using namespace crustdens::app::testing;

namespace {

constexpr double kRadius = 6371001.0;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

struct Vec {
  double x, y, z;
};

Vec Direction(double lon, double lat) {
  return {std::cos(lat * kDegree) * std::cos(lon * kDegree),
          std::cos(lat * kDegree) * std::sin(lon * kDegree), std::sin(lat * kDegree)};
}

double Triple(const Vec& a, const Vec& b, const Vec& c) {
  return a.x * (b.y * c.z - b.z * c.y) + a.y * (b.z * c.x - b.x * c.z) + a.z * (b.x * c.y - b.y * c.x);
}

// The solid between heights bottom and top over the cell: for each of the cell's two triangles,
// the difference of two tetrahedra with apex at the centre, |det(u1,u2,u3)| / 6 * (a^3 - b^3).
double LayerVolume(double lon, double lat, double top, double bottom) {
  const double w = lon - 0.5, e = lon + 0.5, s = lat - 0.5, n = lat + 0.5;
  const Vec sw = Direction(w, s), nw = Direction(w, n), ne = Direction(e, n), se = Direction(e, s);
  const double solidAngles = std::abs(Triple(sw, nw, se)) + std::abs(Triple(nw, ne, se));
  const double a = kRadius + top, b = kRadius + bottom;
  return solidAngles / 6.0 * (top - bottom) * (a * a + a * b + b * b);
}

struct Layer {
  double top, bottom, rho;
};

struct ExpectedCell {
  double lon, lat, bottomOfWater;
  std::vector<Layer> layers;  // the counted layers
  double volume() const {
    double v = 0.0;
    for (const Layer& l : layers) v += LayerVolume(lon, lat, l.top, l.bottom);
    return v;
  }
  double mass() const {
    double m = 0.0;
    for (const Layer& l : layers) m += LayerVolume(lon, lat, l.top, l.bottom) * l.rho;
    return m;
  }
};

// The fixture's cells as a topo run with the bottom of the water as upper boundary counts them:
// the upper layers cut at sea level (see tests/data/app/README.md).
const std::vector<ExpectedCell> kTopoCells = {
    {10.5, 45.5, 500, {{500, 200, 2.1}, {200, 0, 2.3}}},
    {12.5, -30.5, 1200, {{1100, 1000, 2.0}, {1000, 600, 2.2}, {600, 200, 2.4}, {200, 0, 2.75}}},
};
const double kTopoAverage = (2.1 + 2.3 + 2.0 + 2.2 + 2.4 + 2.75) / 6.0;

// A crust run with the default switches: layers 2 to 8, whole.
const std::vector<ExpectedCell> kCrustCells = {
    {10.5,
     45.5,
     500,
     {{500, 200, 2.1},
      {200, -800, 2.3},
      {-800, -1500, 2.5},
      {-1500, -15000, 2.7},
      {-15000, -25000, 2.8},
      {-25000, -35000, 2.9},
      {-35000, -80000, 3.3}}},
    {11.5,
     45.5,
     -3000,
     {{-3000, -3200, 1.9},
      {-3200, -3500, 2.2},
      {-3500, -4000, 2.4},
      {-4000, -9000, 2.6},
      {-9000, -14000, 2.85},
      {-14000, -20000, 2.95},
      {-20000, -80000, 3.35}}},
    {12.5,
     -30.5,
     1200,
     {{1100, 1000, 2.0},
      {1000, 600, 2.2},
      {600, 200, 2.4},
      {200, -10000, 2.75},
      {-10000, -20000, 2.8},
      {-20000, -30000, 3.0},
      {-30000, -80000, 3.3}}},
};

double WeightedDensity(const std::vector<ExpectedCell>& cells) {
  double volume = 0.0, mass = 0.0;
  for (const ExpectedCell& cell : cells) {
    volume += cell.volume();
    mass += cell.mass();
  }
  return mass / volume;
}

QString DecimalPoint() { return QLocale::system().decimalPoint(); }

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies a fixture, writing the system locale's decimal separator.
QString CopyFixture(const QTemporaryDir& folder, const QString& name, const QString& as) {
  QFile in(QString(CRUSTDENS_TEST_DATA) + "/app/" + name);
  if (!in.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
  const QString text = QString::fromUtf8(in.readAll()).replace(".", DecimalPoint());
  const QString path = folder.filePath(as);
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  out.write(text.toUtf8());
  return path;
}

QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kHeader = "       Lon[deg]        Lat[deg]    bot_water         Dens";

// One output line: three fields exact, the density within its three decimals.
void CheckLine(const QString& line, const ExpectedCell& cell) {
  QCOMPARE(line.size(), 57);
  const QString start = QString::asprintf("%15.8f %15.8f %12.3f ", cell.lon, cell.lat, cell.bottomOfWater);
  QCOMPARE(line.left(start.size()), start);
  bool ok = false;
  const double density = line.mid(start.size()).trimmed().toDouble(&ok);  // "C" notation
  QVERIFY(ok);
  QVERIFY2(std::abs(density - cell.mass() / cell.volume()) <= 0.0005 + 1e-12, qPrintable(line));
}

// The engine's volumes are differences of two tetrahedra of about R^3 cubic metres, as the
// density computation prescribes; for layers a few hundred metres thick they keep about ten
// significant digits (checked against 40-digit arithmetic), so the closed formula can only
// confirm the figures to that level. The exact figure is checked against the engine's report.
constexpr double kOracleTolerance = 1e-9;

// A result box: the locale's notation, at most 15 significant digits, the expected value.
void CheckResult(const QString& text, double expected) {
  bool ok = false;
  const double shown = QLocale::system().toDouble(text, &ok);
  QVERIFY2(ok, qPrintable(text));
  if (DecimalPoint() != ".") QVERIFY2(!text.contains('.'), qPrintable(text));
  QVERIFY2(text.contains(DecimalPoint()), qPrintable(text));
  QString digits = text;
  digits.remove(DecimalPoint()).remove('-');
  while (digits.startsWith('0')) digits.remove(0, 1);
  QVERIFY2(digits.size() <= 15, qPrintable(text));
  QVERIFY2(std::abs(shown - expected) <= kOracleTolerance * expected,
           qPrintable(QString("%1 against %2").arg(text).arg(expected, 0, 'g', 17)));
}

// The report of the same run made directly, to a second output file.
RunReport DirectRun(const QTemporaryDir& folder, const RunRequest& fromWindow) {
  RunRequest request = fromWindow;
  request.outputPath = QFile::encodeName(folder.filePath("direct_out.dat")).toStdString();
  return RunDensity(request, RunCallbacks{});
}

// The same run made directly: its densities by cell centre, exactly as the engine wrote them,
// and its map.
struct DirectCells {
  std::map<std::pair<double, double>, double> densities;
  QImage map;
};

DirectCells DirectRunCells(const QTemporaryDir& folder, const RunRequest& fromWindow) {
  RunRequest request = fromWindow;
  request.outputPath = QFile::encodeName(folder.filePath("direct_out.dat")).toStdString();
  DirectCells direct;
  MapCollector collector(request.options.densityType, request.options.cells);
  RunCallbacks callbacks;
  callbacks.cellWritten = [&direct, &collector](const BoundaryRecord& cell, const CellResult& result) {
    direct.densities[{cell.lon, cell.lat}] = result.density;
    collector.Add(cell, result);
  };
  const RunReport report = RunDensity(request, callbacks);
  if (report.outcome != RunOutcome::Completed) qFatal("the direct run did not complete");
  direct.map = RenderDensityMap(collector.Take(report)).convertToFormat(QImage::Format_RGB32);
  return direct;
}

// A result grid as GDAL reads it: row 0 is the northernmost.
struct GdalGrid {
  int columns = 0;
  int rows = 0;
  std::array<double, 6> transform{};
  QString units;
  std::vector<double> values;
  double at(double lon, double lat) const {
    const int column = static_cast<int>(std::floor((lon - transform[0]) / transform[1]));
    const int row = static_cast<int>(std::floor((lat - transform[3]) / transform[5]));
    return values[static_cast<std::size_t>(row) * columns + column];
  }
};

std::optional<GdalGrid> ReadWithGdal(const QString& path) {
  GDALAllRegister();
  // A netCDF result grid holds the layer volumes too: GDAL names its density as a subdataset.
  const QByteArray name =
      path.endsWith(".nc") ? "NETCDF:\"" + QFile::encodeName(path) + "\":density" : QFile::encodeName(path);
  GDALDatasetH dataset = GDALOpen(name.constData(), GA_ReadOnly);
  if (!dataset) return std::nullopt;
  GdalGrid grid;
  grid.columns = GDALGetRasterXSize(dataset);
  grid.rows = GDALGetRasterYSize(dataset);
  GDALRasterBandH band = GDALGetRasterCount(dataset) == 1 ? GDALGetRasterBand(dataset, 1) : nullptr;
  grid.values.resize(static_cast<std::size_t>(grid.columns) * grid.rows);
  const bool ok = band && GDALGetGeoTransform(dataset, grid.transform.data()) == CE_None &&
                  GDALRasterIO(band, GF_Read, 0, 0, grid.columns, grid.rows, grid.values.data(), grid.columns,
                               grid.rows, GDT_Float64, 0, 0) == CE_None;
  if (ok) grid.units = QString::fromUtf8(GDALGetRasterUnitType(band));
  GDALClose(dataset);
  if (!ok) return std::nullopt;
  return grid;
}

}  // namespace

class CalcRunTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<crustdens::app::MainWindow> form_;
  std::shared_ptr<QueuedChooser> chooser_;
  std::shared_ptr<RecordingPresenter> presenter_;
  std::unique_ptr<QTemporaryDir> folder_;
  QString boundaries_;
  QString densities_;

  void choose(const char* button, const QString& path) {
    chooser_->answers.push_back(path);
    Press(*form_, button);
  }

 private slots:
  void initTestCase() {
    const QByteArray expected = qgetenv("CRUSTDENS_EXPECT_DECIMAL_POINT");
    if (!expected.isEmpty()) QCOMPARE(DecimalPoint(), QString::fromUtf8(expected));
    qInfo("system locale decimal point: '%s'", qPrintable(DecimalPoint()));
  }

  void init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    boundaries_ = CopyFixture(*folder_, "model_bnds.dat", "model_bnds.dat");
    densities_ = CopyFixture(*folder_, "model_rho.dat", "model_rho.dat");
    form_ = ShowTestWindow(chooser_, presenter_);
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    form_.reset();
    folder_.reset();
  }

  void topoRunShowsResultsThenTheClosingMessage() {
    Press(*form_, "rb_bottomwater");
    choose("btn_bnd", boundaries_);
    choose("btn_dens", densities_);
    const QString output = folder_->filePath("model_bnds_topo_out.dat");
    QCOMPARE(Edit(*form_, "txt_out")->text(), output);
    std::vector<Snapshot> shown;
    presenter_->onMessage = [&](const QString&) { shown.push_back(TakeSnapshot(*form_)); };

    QVERIFY(RunCalc(*form_));

    QCOMPARE(presenter_->messages, (QStringList{HeaderSkipped(folder_->path()), messages::kRunCompleted}));
    QVERIFY(presenter_->exceptions.isEmpty());
    // The run says what it skipped as it ends, as it says every warning, while it waits; the
    // figures are in place when the closing message appears, and the run is over: Calc no longer
    // reads Cancel behind it.
    QCOMPARE(shown.size(), std::size_t{2});
    QCOMPARE(shown.front().calcText, QString("&Cancel"));
    const Snapshot& atMessage = shown.back();
    QCOMPARE(atMessage.density, Edit(*form_, "txt_density")->text());
    QCOMPARE(atMessage.calcText, QString("&Calc"));
    QVERIFY(atMessage.allInputsEnabled(true));
    QVERIFY(TakeSnapshot(*form_).allInputsEnabled(true));
    QCOMPARE(Button(*form_, "btn_calc")->text(), QString("&Calc"));
    QCOMPARE(form_->EarthRadius, 6371001.0);

    CheckResult(Edit(*form_, "txt_density")->text(), WeightedDensity(kTopoCells));
    CheckResult(Edit(*form_, "txt_average")->text(), kTopoAverage);
    const RunReport direct = DirectRun(*folder_, form_->currentRequest());
    QCOMPARE(direct.outcome, RunOutcome::Completed);
    QCOMPARE(Edit(*form_, "txt_density")->text(), FormatResult(direct.weightedDensity, QLocale::system()));
    QCOMPARE(Edit(*form_, "txt_average")->text(), FormatResult(direct.averageDensity, QLocale::system()));

    const QStringList lines = ReadLines(output);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], kHeader);
    CheckLine(lines[1], kTopoCells[0]);
    CheckLine(lines[2], kTopoCells[1]);
    // No result grid was asked for: the run wrote its output file and nothing else.
    QCOMPARE(Edit(*form_, "txt_gridout")->text(), QString());
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"direct_out.dat", "model_bnds.dat", "model_bnds_topo_out.dat", "model_rho.dat"}));
  }

  // Switching the type after a topo run clears its results and its full bar at once, and the
  // map panel no longer claims the topo map for the crust inputs. A crust run has no plain
  // average: the topo run's stays cleared, not beside the crust result.
  void crustRunAfterATopoRunSaysNoAverage() {
    Press(*form_, "rb_bottomwater");
    choose("btn_bnd", boundaries_);
    choose("btn_dens", densities_);
    QVERIFY(RunCalc(*form_));
    QVERIFY(!Edit(*form_, "txt_average")->text().isEmpty());
    // The layers the run counted, as the core's rule names them: in a topo run those above sea level.
    QCOMPARE(Edit(*form_, "txt_layers")->text(), QString("upsed, midsed, lowsed, upcrust"));
    auto* panel = Control<QGroupBox>(*form_, "pnl_map");
    QCOMPARE(TakeSnapshot(*form_).progressValue, 1000);
    QCOMPARE(panel->title(), QString("Density map"));
    QVERIFY(Control<crustdens::app::MapView>(*form_, "lbl_map")->hasMap());
    Press(*form_, "rb_crust");
    const Snapshot switched = TakeSnapshot(*form_);
    QCOMPARE(switched.density, QString());
    QCOMPARE(switched.average, QString());
    QCOMPARE(switched.progressValue, 0);
    QCOMPARE(Edit(*form_, "txt_layers")->text(), QString());
    QCOMPARE(panel->title(), QString("Density map of earlier inputs"));
    const QString output = folder_->filePath("model_bnds_crust_out.dat");
    QCOMPARE(Edit(*form_, "txt_out")->text(), output);

    QVERIFY(RunCalc(*form_));

    QCOMPARE(presenter_->messages, (QStringList{HeaderSkipped(folder_->path()), messages::kRunCompleted,
                                                HeaderSkipped(folder_->path()), messages::kRunCompleted}));
    CheckResult(Edit(*form_, "txt_density")->text(), WeightedDensity(kCrustCells));
    const RunReport direct = DirectRun(*folder_, form_->currentRequest());
    QCOMPARE(Edit(*form_, "txt_density")->text(), FormatResult(direct.weightedDensity, QLocale::system()));
    QCOMPARE(Edit(*form_, "txt_average")->text(), QString("n/a"));  // a crust run has no plain average
    QCOMPARE(Edit(*form_, "txt_cells")->text(), QString::number(direct.cellsWritten));
    QCOMPARE(direct.cellsWritten, std::uint64_t{3});
    QCOMPARE(Edit(*form_, "txt_volume")->text(), FormatResult(direct.totals.totalVolume, QLocale::system()));
    QCOMPARE(Edit(*form_, "txt_layers")->text(),
             QString("upsed, midsed, lowsed, upcrust, midcrust, lowcrust, undermoho"));
    QCOMPARE(panel->title(), QString("Density map"));
    const QStringList lines = ReadLines(output);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], kHeader);
    for (int i = 0; i < 3; ++i) CheckLine(lines[i + 1], kCrustCells[i]);
  }

  void differentPositionEndsTheRun() {
    const QString shifted = CopyFixture(*folder_, "model_rho_shifted.dat", "model_rho_shifted.dat");
    Press(*form_, "rb_bottomwater");
    choose("btn_bnd", boundaries_);
    choose("btn_dens", shifted);
    const QString grid = folder_->filePath("grid.nc");
    Edit(*form_, "txt_gridout")->setText(grid);
    Edit(*form_, "txt_density")->setText("kept");
    Edit(*form_, "txt_average")->setText("kept too");
    std::vector<Snapshot> shown;
    presenter_->onMessage = [&](const QString&) { shown.push_back(TakeSnapshot(*form_)); };

    QVERIFY(RunCalc(*form_));

    QCOMPARE(presenter_->messages.size(), 1);
    QVERIFY2(
        presenter_->messages[0].startsWith(QString(messages::kDifferentPosition) + " (line 3): line 3 of "),
        qPrintable(presenter_->messages[0]));
    QVERIFY(shown[0].allInputsEnabled(false));  // shown while the run waits
    QCOMPARE(shown[0].calcText, QString("&Cancel"));
    QVERIFY(TakeSnapshot(*form_).allInputsEnabled(true));
    // The earlier results went when the run started; this run has none.
    QCOMPARE(shown[0].density, QString());
    QCOMPARE(shown[0].average, QString());
    QCOMPARE(Edit(*form_, "txt_density")->text(), QString());
    QCOMPARE(Edit(*form_, "txt_average")->text(), QString());
    const QStringList lines = ReadLines(folder_->filePath("model_bnds_topo_out.dat"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], kHeader);
    CheckLine(lines[1], kTopoCells[0]);
    QVERIFY(!QFile::exists(grid));  // no grid of part of the cells
  }

  // Files swapped: no pair is a cell, and the run says why that may be, with the separator it
  // took from the system's locale.
  void noPairReadNamesTheLikelyCauses() {
    Press(*form_, "rb_bottomwater");
    choose("btn_bnd", densities_);
    choose("btn_dens", boundaries_);
    Edit(*form_, "txt_density")->setText("old");

    QVERIFY(RunCalc(*form_));

    QCOMPARE(presenter_->messages.size(), 1);
    const QString message = presenter_->messages[0];
    const QString separator = QString(crustdens::app::InputDecimalSeparator(QLocale::system()));
    QVERIFY2(message.startsWith(QString(messages::kNoCellRead) + " (4 line pairs of " + densities_ +
                                " skipped). " + messages::kNoCellCauses),
             qPrintable(message));
    QVERIFY2(message.contains("(this run read \"" + separator + "\", from the system's locale). Line 1 of " +
                              densities_ + " is not read: "),
             qPrintable(message));
    QCOMPARE(Edit(*form_, "txt_density")->text(), QString());  // cleared when the run started
  }

  void pathChecks_data() {
    QTest::addColumn<bool>("boundaries");
    QTest::addColumn<bool>("densities");
    QTest::addColumn<bool>("output");
    QTest::addColumn<bool>("bottomWater");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing filled") << false << false << false << true << messages::kPathsRequired;
    QTest::newRow("no boundaries") << false << true << true << true << messages::kPathsRequired;
    QTest::newRow("no densities") << true << false << true << true << messages::kPathsRequired;
    QTest::newRow("no output") << true << true << false << true << messages::kPathsRequired;
    QTest::newRow("grid chosen, no grid path")
        << true << true << true << false << messages::kGridPathRequired;
  }

  void pathChecks() {
    QFETCH(bool, boundaries);
    QFETCH(bool, densities);
    QFETCH(bool, output);
    QFETCH(bool, bottomWater);
    QFETCH(QString, message);
    if (bottomWater) Press(*form_, "rb_bottomwater");
    const QString outputPath = folder_->filePath("out.dat");
    Edit(*form_, "txt_bnd")->setText(boundaries ? boundaries_ : QString());
    Edit(*form_, "txt_dens")->setText(densities ? densities_ : QString());
    Edit(*form_, "txt_out")->setText(output ? outputPath : QString());
    Edit(*form_, "txt_density")->setText("kept");
    std::vector<Snapshot> shown;
    presenter_->onMessage = [&](const QString&) { shown.push_back(TakeSnapshot(*form_)); };

    Button(*form_, "btn_calc")->click();

    // Refused before any run: the window never looks busy, not even behind the message.
    QCOMPARE(presenter_->messages, QStringList{message});
    QCOMPARE(shown.size(), std::size_t{1});
    QCOMPARE(shown[0].calcText, QString("&Calc"));
    QVERIFY(shown[0].allInputsEnabled(true));
    QVERIFY(!form_->runInProgress());
    QVERIFY(!QFile::exists(outputPath));
    QCOMPARE(Edit(*form_, "txt_density")->text(), QString("kept"));  // no run, nothing touched
    QVERIFY(TakeSnapshot(*form_).allInputsEnabled(true));
  }

  void resultGridHoldsTheWrittenCells_data() {
    QTest::addColumn<bool>("crust");
    QTest::newRow("topo: two of the three cells") << false;
    QTest::newRow("crust: all three cells") << true;
  }

  void resultGridHoldsTheWrittenCells() {
    QFETCH(bool, crust);
    const std::vector<ExpectedCell>& cells = crust ? kCrustCells : kTopoCells;
    Press(*form_, "rb_bottomwater");
    if (crust) Press(*form_, "rb_crust");
    choose("btn_bnd", boundaries_);
    choose("btn_dens", densities_);
    const QString grid = folder_->filePath("result grid.nc");
    chooser_->answers.push_back(grid);
    Press(*form_, "btn_gridout");
    std::vector<bool> gridAtMessage;
    presenter_->onMessage = [&](const QString&) { gridAtMessage.push_back(QFile::exists(grid)); };

    QVERIFY(RunCalc(*form_));

    QCOMPARE(presenter_->messages, (QStringList{HeaderSkipped(folder_->path()), messages::kRunCompleted}));
    // Said as the run ends (the lines skipped), then written before the closing message.
    QCOMPARE(gridAtMessage, (std::vector<bool>{false, true}));
    CheckResult(Edit(*form_, "txt_density")->text(), WeightedDensity(cells));
    QCOMPARE(ReadLines(Edit(*form_, "txt_out")->text()).size(), qsizetype(cells.size() + 1));

    const std::optional<GdalGrid> read = ReadWithGdal(grid);
    QVERIFY(read.has_value());
    QCOMPARE(read->columns, 360);
    QCOMPARE(read->rows, 180);
    QCOMPARE(read->transform, (std::array<double, 6>{-180.0, 1.0, 0.0, 90.0, 0.0, -1.0}));
    QCOMPARE(read->units, QString("g/cm3"));
    const DirectCells direct = DirectRunCells(*folder_, form_->currentRequest());
    QCOMPARE(direct.densities.size(), cells.size());
    // The map still gets every cell.
    QCOMPARE(Control<crustdens::app::MapView>(*form_, "lbl_map")->map().convertToFormat(QImage::Format_RGB32),
             direct.map);
    for (const ExpectedCell& cell : cells) {
      const double value = read->at(cell.lon, cell.lat);
      const double expected = cell.mass() / cell.volume();
      QVERIFY2(
          std::abs(value - expected) <= kOracleTolerance * expected,
          qPrintable(QString("%1 / %2: %3 against %4").arg(cell.lon).arg(cell.lat).arg(value).arg(expected)));
      QCOMPARE(value, (direct.densities.at({cell.lon, cell.lat})));  // the engine's own figure, every bit
    }
    const auto written =
        std::count_if(read->values.begin(), read->values.end(), [](double v) { return !std::isnan(v); });
    QCOMPARE(std::size_t(written), cells.size());
  }

  // The cell size typed into its box reaches the run, the map and the result grid: cells of
  // 0.2 degrees, whose centres include the fixture's (10.5, 45.5 ...). A size that does not tile
  // the globe is refused before the run.
  void cellSizeReachesTheRunTheMapAndTheResultGrid() {
    Press(*form_, "rb_bottomwater");
    choose("btn_bnd", boundaries_);
    choose("btn_dens", densities_);
    const QString grid = folder_->filePath("grid.nc");
    Edit(*form_, "txt_gridout")->setText(grid);
    auto* spin = Control<QComboBox>(*form_, "cmb_cellsize");
    QCOMPARE(spin->currentText(), QString());  // the model's own
    QVERIFY(!spin->toolTip().isEmpty());
    std::vector<double> sizes;
    form_->setRunEngine([&sizes](const RunRequest& request, const RunCallbacks& callbacks) {
      sizes.push_back(request.options.cells.Size());
      return RunDensity(request, callbacks);
    });
    // Typed as the user would, with the decimal point of the system's locale.
    auto type = [spin](const char* text) {
      spin->setFocus();
      spin->lineEdit()->selectAll();
      QTest::keyClicks(spin->lineEdit(), QString::fromUtf8(text).replace('.', DecimalPoint()));
    };

    type("0.7");
    Button(*form_, "btn_calc")->click();
    QCOMPARE(presenter_->messages.size(), 1);
    QVERIFY2(
        presenter_->messages[0].startsWith("Cell size (degrees) must be a cell size in degrees that divides"),
        qPrintable(presenter_->messages[0]));
    QVERIFY(!form_->runInProgress());
    QVERIFY(sizes.empty());
    QVERIFY(!QFile::exists(Edit(*form_, "txt_out")->text()));

    presenter_->messages.clear();
    type("0.2");
    QVERIFY(RunCalc(*form_));
    QCOMPARE(presenter_->messages, (QStringList{HeaderSkipped(folder_->path()), messages::kRunCompleted}));
    QCOMPARE(sizes, std::vector<double>{0.2});
    const DirectCells direct = DirectRunCells(*folder_, form_->currentRequest());
    QCOMPARE(Control<crustdens::app::MapView>(*form_, "lbl_map")->map().convertToFormat(QImage::Format_RGB32),
             direct.map);
    const std::optional<GdalGrid> read = ReadWithGdal(grid);
    QVERIFY(read.has_value());
    QCOMPARE(read->columns, 1800);
    QCOMPARE(read->rows, 900);
    QCOMPARE(read->transform, (std::array<double, 6>{-180.0, 0.2, 0.0, 90.0, 0.0, -0.2}));
    for (const auto& [centre, density] : direct.densities)
      QCOMPARE(read->at(centre.first, centre.second), density);
    QCOMPARE(std::size_t(std::count_if(read->values.begin(), read->values.end(),
                                       [](double v) { return !std::isnan(v); })),
             direct.densities.size());

    // A size the model's centres do not fit is refused before anything is written: the window
    // draws the cells' map.
    presenter_->messages.clear();
    const QByteArray before = ReadFile(grid);
    type("2");
    Button(*form_, "btn_calc")->click();
    QCOMPARE(presenter_->messages.size(), 1);
    QVERIFY2(presenter_->messages[0].startsWith("The model's centres do not fit 2 x 2 degree cells"),
             qPrintable(presenter_->messages[0]));
    QVERIFY(!form_->runInProgress());
    QCOMPARE(sizes.size(), std::size_t{1});
    QCOMPARE(ReadFile(grid), before);

    // Left empty, the size is the model's own, read from its centres and shown in the box.
    presenter_->messages.clear();
    spin->lineEdit()->clear();
    QVERIFY(RunCalc(*form_));
    QCOMPARE(sizes, (std::vector<double>{0.2, 1.0}));
    QCOMPARE(spin->lineEdit()->placeholderText(), QString("the model's own (last: 1)"));
  }

  void resultGridNamingAFileOfTheRunIsRefused_data() {
    QTest::addColumn<QString>("names");
    QTest::newRow("boundaries") << "boundaries";
    QTest::newRow("densities, through a link") << "densities";
    QTest::newRow("grid read by the run") << "grid";
    // Left in its box while the bottom of the water is the upper boundary: not read, still kept.
    QTest::newRow("grid not read by the run") << "grid unread";
    QTest::newRow("output not created yet, spelled otherwise") << "output";
  }

  // The region typed reaches the run: the cells outside it are neither written nor mapped, and said;
  // text that is no region is refused before the run.
  void regionReachesTheRunAndTheMap() {
    Press(*form_, "rb_crust");
    Press(*form_, "rb_bottomwater");
    choose("btn_bnd", boundaries_);
    choose("btn_dens", densities_);
    std::vector<RunRegion> regions;
    form_->setRunEngine([&regions](const RunRequest& request, const RunCallbacks& callbacks) {
      regions.push_back(request.region);
      return RunDensity(request, callbacks);
    });
    QLineEdit* region = Edit(*form_, "txt_region");
    region->setText("10/12/-90/90");  // keeps 10.5 45.5 and 11.5 45.5, not 12.5 -30.5
    QVERIFY(RunCalc(*form_));
    QCOMPARE(regions.size(), std::size_t{1});
    QCOMPARE(regions[0].kind, RegionKind::Box);
    QCOMPARE(regions[0].box.west, 10.0);
    QCOMPARE(regions[0].box.east, 12.0);
    QVERIFY2(presenter_->messages.join("|").contains("1 cells lie outside the region"),
             qPrintable(presenter_->messages.join("|")));
    const QStringList lines = ReadLines(folder_->filePath("model_bnds_crust_out.dat"));
    QCOMPARE(lines.size(), 3);  // the header and the two cells inside
    const DirectCells direct = DirectRunCells(*folder_, form_->currentRequest());
    QCOMPARE(direct.densities.size(), std::size_t{2});
    QCOMPARE(Control<crustdens::app::MapView>(*form_, "lbl_map")->map().convertToFormat(QImage::Format_RGB32),
             direct.map);

    presenter_->messages.clear();
    region->setText("10/12/50/40");
    Button(*form_, "btn_calc")->click();
    QCOMPARE(presenter_->messages.size(), 1);
    QVERIFY2(presenter_->messages[0].startsWith("Region (W/E/S/N) 10/12/50/40: the south limit"),
             qPrintable(presenter_->messages[0]));
    QVERIFY(!form_->runInProgress());
    QCOMPARE(regions.size(), std::size_t{1});
  }

  void resultGridNamingAFileOfTheRunIsRefused() {
    QFETCH(QString, names);
    const QString relief = folder_->filePath("relief.grd");
    QFile reliefFile(relief);
    QVERIFY(reliefFile.open(QIODevice::WriteOnly));
    reliefFile.write("a grid the run would read");
    reliefFile.close();
    if (names != "grid") Press(*form_, "rb_bottomwater");
    choose("btn_bnd", boundaries_);
    choose("btn_dens", densities_);
    choose("btn_etopo", relief);
    const QString output = Edit(*form_, "txt_out")->text();
    const QString link = folder_->filePath("link.nc");
    QVERIFY(QFile::link(densities_, link));
    const std::map<QString, std::pair<QString, QString>> cases = {
        {"boundaries", {boundaries_, boundaries_}},
        {"densities", {link, densities_}},
        {"grid", {relief, relief}},
        {"grid unread", {relief, relief}},
        {"output", {folder_->path() + "/./" + QFileInfo(output).fileName(), output}}};
    const auto& [gridPath, clash] = cases.at(names);
    Edit(*form_, "txt_gridout")->setText(gridPath);
    const QByteArray before = QFile(clash).exists() ? ReadBytes(clash) : QByteArray();
    Edit(*form_, "txt_density")->setText("kept");

    Button(*form_, "btn_calc")->click();

    QCOMPARE(presenter_->messages, QStringList{QString(crustdens::app::kResultGridIsRunFile) + ": " + clash});
    QVERIFY(!form_->runInProgress());
    QCOMPARE(form_->EarthRadius, 0.0);
    QVERIFY(!QFile::exists(output));
    if (names != "output") QCOMPARE(ReadBytes(clash), before);
    QCOMPARE(Edit(*form_, "txt_density")->text(), QString("kept"));
    QVERIFY(TakeSnapshot(*form_).allInputsEnabled(true));
    QCOMPARE(Button(*form_, "btn_calc")->text(), QString("&Calc"));
  }

  // A link to a file not created yet names that file: the grid would replace the output that the
  // run writes through the link, so the run is refused before anything is written.
  void resultGridThatWouldBeTheOutputThroughALinkIsRefused() {
    Press(*form_, "rb_bottomwater");
    choose("btn_bnd", boundaries_);
    choose("btn_dens", densities_);
    const QString target = folder_->filePath("target.nc");
    const QString output = folder_->filePath("output link.dat");
    QVERIFY(QFile::link(target, output));
    Edit(*form_, "txt_out")->setText(output);
    Edit(*form_, "txt_gridout")->setText(target);

    Button(*form_, "btn_calc")->click();

    QCOMPARE(presenter_->messages,
             QStringList{QString(crustdens::app::kResultGridIsRunFile) + ": " + output});
    QVERIFY(!form_->runInProgress());
    QVERIFY(!QFile::exists(target));
    QVERIFY(TakeSnapshot(*form_).allInputsEnabled(true));
  }

  // A cell whose centre is not on the globe (here latitude 95.5) is no cell the run reads: skipped,
  // named with its line and why, never in the map or the result grid; the run completes.
  void cellsOffTheGlobeAreLeftOutOfTheMapAndSaid() {
    Press(*form_, "rb_bottomwater");
    for (const QString& path : {boundaries_, densities_}) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::Append));
      const bool bnds = path == boundaries_;
      file.write(QString(bnds ? "10.5 95.5 0 -3000 -3000 -3100 -3300 -3500 -6000 -9000 -12000 -20000\n"
                              : "10.5 95.5 1.02 0.92 2.0 2.2 2.4 2.7 2.8 2.9 3.3\n")
                     .replace(".", DecimalPoint())
                     .toUtf8());
    }
    choose("btn_bnd", boundaries_);
    choose("btn_dens", densities_);
    Press(*form_, "rb_crust");
    Edit(*form_, "txt_gridout")->setText(folder_->filePath("grid.tif"));

    QVERIFY(RunCalc(*form_));

    // The pairs skipped (the header and the cell beyond the pole), then the closing message.
    QCOMPARE(presenter_->messages.size(), 2);
    QVERIFY2(presenter_->messages[0].endsWith(". 2 " + QString(messages::kPairsSkipped)),
             qPrintable(presenter_->messages.join('|')));
    QCOMPARE(presenter_->messages.last(), QString(messages::kRunCompleted));
    QVERIFY(Control<crustdens::app::MapView>(*form_, "lbl_map")->hasMap());
    QVERIFY(QFile::exists(folder_->filePath("grid.tif")));
  }

  // A grid that cannot be written (a folder missing, a name of no grid format, a device) is
  // refused before the run, which then does not start.
  void resultGridThatCannotBeWrittenIsRefusedBeforeTheRun() {
    Press(*form_, "rb_bottomwater");
    choose("btn_bnd", boundaries_);
    choose("btn_dens", densities_);
    const QString output = Edit(*form_, "txt_out")->text();
    for (const QString& grid :
         {folder_->filePath("no such folder/grid.nc"), folder_->filePath("grid.txt"), QString("/dev/null")}) {
      presenter_->messages.clear();
      Edit(*form_, "txt_gridout")->setText(grid);
      Button(*form_, "btn_calc")->click();
      QCOMPARE(presenter_->messages.size(), 1);
      QVERIFY2(presenter_->messages[0].startsWith("Cannot write result grid " + grid + ": "),
               qPrintable(presenter_->messages[0]));
      QVERIFY(!form_->runInProgress());
      QVERIFY(!QFile::exists(output));
    }
  }

  // The folder taken away while the run goes on: the grid fails after the run, which stays shown.
  void resultGridThatCannotBeWrittenLeavesTheRunShown() {
    Press(*form_, "rb_bottomwater");
    choose("btn_bnd", boundaries_);
    choose("btn_dens", densities_);
    const QString gridFolder = folder_->filePath("grid folder");
    QVERIFY(QDir().mkpath(gridFolder));
    const QString grid = gridFolder + "/grid.nc";
    Edit(*form_, "txt_gridout")->setText(grid);
    form_->setRunEngine([gridFolder](const RunRequest& request, const RunCallbacks& callbacks) {
      QDir(gridFolder).removeRecursively();
      return RunDensity(request, callbacks);
    });

    QVERIFY(RunCalc(*form_));

    QCOMPARE(presenter_->messages.size(), 3);
    // The run says what it skipped as it ends, before the window writes the grid.
    QCOMPARE(presenter_->messages[0], HeaderSkipped(folder_->path()));
    QVERIFY2(presenter_->messages[1].startsWith("Cannot write result grid " + grid + ": "),
             qPrintable(presenter_->messages[1]));
    QCOMPARE(presenter_->messages[2], QString(messages::kRunCompleted));
    QVERIFY(!QFile::exists(grid));
    CheckResult(Edit(*form_, "txt_density")->text(), WeightedDensity(kTopoCells));
    QCOMPARE(ReadLines(Edit(*form_, "txt_out")->text()).size(), 3);
    QVERIFY(Control<crustdens::app::MapView>(*form_, "lbl_map")->hasMap());
    QVERIFY(TakeSnapshot(*form_).allInputsEnabled(true));
  }
};

QTEST_MAIN(CalcRunTest)
#include "CalcRunTest.moc"
