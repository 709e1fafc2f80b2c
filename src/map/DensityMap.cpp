// Paints the density map laid out by LayoutDensityMap and writes it as PNG, JPEG or SVG. The
// cells are painted into an image of the map area first and that image onto the map, so that an
// SVG holds them as one embedded picture (sharp cells, a small file) beside vector lines and text.
#include "map/DensityMap.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QString>
#include <QSvgGenerator>
#include <cctype>
#include <cmath>

#include "base/StagedFile.h"
#include "map/Viridis.h"
#include "output/OutputPath.h"
#include "output/WrittenCells.h"

namespace crustdens {
namespace {

// Turns map data into pixels or SVG drawing commands through one shared painting routine, so
// raster and vector maps get the same arrangement. The drawing steps take their coordinates from a
// finished MapLayout, which they do not change. DrawableLayout supplies it and first checks for a
// QGuiApplication, because the labels and title need fonts. Encoded bytes are complete in memory
// before a file is written, and failures come back as empty or null results or false.
constexpr QRgb kInkColour = 0xff202020;
constexpr QRgb kFrameColour = 0xff505050;
constexpr int kTitlePixelSize = 16;
constexpr int kLabelPixelSize = 11;
constexpr int kTitleBaseline = 30;
constexpr int kTickLength = 4;

// The style hint lets Qt choose another sans serif face where the named family is not installed.
// Sizes are in pixels, not points, so text keeps its proportion to the layout whatever the
// device's resolution.
QFont MapFont(int pixelSize) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  return font;
}

// Pixel edges of a degree position; rounding each edge (not each size) keeps cells seamless.
int PixelX(const MapLayout& layout, double lon) {
  return layout.mapArea.left() + static_cast<int>(std::lround((lon - layout.west) * layout.pixelsPerDegree));
}
// Latitude grows northwards but pixel rows grow downwards, so the distance is measured from the
// north edge. At 4 pixels per degree with north at 90, latitude 60 lies 120 rows below the top of
// the map.
int PixelY(const MapLayout& layout, double lat) {
  return layout.mapArea.top() + static_cast<int>(std::lround((layout.north - lat) * layout.pixelsPerDegree));
}

QRect CellRect(const MapLayout& layout, const CellGrid& cells, const MapCell& cell) {
  const CellEdges edges = cells.Edges(cell.lon, cell.lat);
  const int x0 = PixelX(layout, edges.west);
  const int y0 = PixelY(layout, edges.north);
  // At a coarse scale both edges of a cell can round to the same pixel; forcing at least one pixel
  // each way keeps such a cell visible.
  const int x1 = std::max(PixelX(layout, edges.east), x0 + 1);
  const int y1 = std::max(PixelY(layout, edges.south), y0 + 1);
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Starts with the whole layer in the not-written colour, so only cells with data need painting. If
// two cells cover the same pixels, the later one in data.cells shows.
QImage CellLayer(const MapData& data, const MapLayout& layout) {
  QImage cells(layout.mapArea.size(), QImage::Format_RGB32);
  cells.fill(kMapNotWrittenColour);
  QPainter painter(&cells);
  // CellRect gives positions in the full image, while this layer begins at the map area's corner;
  // the shift lets both use the same coordinates.
  painter.translate(-layout.mapArea.topLeft());
  for (const MapCell& cell : data.cells) {
    // SetExtent leaves out the same cells, so the extent was never sized to include them.
    if (!CentreOnGlobe(cell.lon, cell.lat)) continue;
    // A written cell without a finite density has no place on the scale.
    const QRgb colour = layout.hasScale && std::isfinite(cell.density)
                            ? DensityColour(cell.density, layout.scaleMin, layout.scaleMax)
                            : kMapNotWrittenColour;
    // The one-pixel minimum can push a cell at the east or south edge past the map; clipping
    // brings it back inside.
    painter.fillRect(CellRect(layout, data.cellGrid, cell).intersected(layout.mapArea),
                     QColor::fromRgb(colour));
  }
  painter.end();
  return cells;
}

// Graticule lines: multiples of the step between the extent's edges (lines on an edge would
// only hide the outermost cells). Labels: every multiple within the extent, edges included.
template <typename Visit>
void ForEachGraticule(double from, double to, Visit visit) {
  // Counting whole multiples instead of adding the step to a running position avoids accumulated
  // rounding. From -45 to 100 with a step of 30, k runs from -1 to 3 and visits -30, 0, 30, 60 and
  // 90.
  const double first = std::ceil(from / kMapGraticuleStep);
  const double last = std::floor(to / kMapGraticuleStep);
  for (double k = first; k <= last; k += 1.0) visit(k * kMapGraticuleStep);
}

QString DegreeLabel(double value, bool isLongitude) {
  // For example, 270 becomes -90 and is labelled as 90 degrees W, while 360 becomes 0.
  if (isLongitude) value = std::remainder(value, 360.0);  // 0..360 files label like -180..180
  const QString number = QString::number(std::abs(value), 'f', 0) + QChar(0x00B0);
  // The equator, the prime meridian and the 180 degree meridian belong to neither side, so they
  // get no letter.
  if (value == 0.0 || (isLongitude && std::abs(value) == 180.0)) return number;
  if (isLongitude) return number + (value > 0 ? QStringLiteral("E") : QStringLiteral("W"));
  return number + (value > 0 ? QStringLiteral("N") : QStringLiteral("S"));
}

void DrawGraticule(QPainter& painter, const MapLayout& layout) {
  const QRect& map = layout.mapArea;
  const QColor colour = QColor::fromRgb(kMapGraticuleColour);
  ForEachGraticule(layout.west, layout.east, [&](double lon) {
    // On a global map the visits run from -180 to 180, and this test drops both ends, leaving the
    // lines from -150 to 150. They are filled one pixel wide rather than stroked, so the current
    // pen has no effect on them.
    if (lon > layout.west && lon < layout.east)
      painter.fillRect(QRect(PixelX(layout, lon), map.top(), 1, map.height()), colour);
  });
  ForEachGraticule(layout.south, layout.north, [&](double lat) {
    if (lat > layout.south && lat < layout.north)
      painter.fillRect(QRect(map.left(), PixelY(layout, lat), map.width(), 1), colour);
  });
}

void DrawGraticuleLabels(QPainter& painter, const MapLayout& layout) {
  const QRect& map = layout.mapArea;
  painter.setFont(MapFont(kLabelPixelSize));
  painter.setPen(QColor::fromRgb(kInkColour));
  const QFontMetrics metrics(painter.font());
  // Starting far to the left of the map means the first label always passes the overlap test.
  int freeFromX = map.left() - 1000;  // labels that would overlap the previous one are left out
  ForEachGraticule(layout.west, layout.east, [&](double lon) {
    const QString text = DegreeLabel(lon, true);
    const int width = metrics.horizontalAdvance(text);
    const int left = PixelX(layout, lon) - width / 2;
    if (left < freeFromX) return;
    painter.drawText(left, map.bottom() + 6 + metrics.ascent(), text);
    freeFromX = left + width + 6;
  });
  int freeFromY = map.top() - 1000;
  // Latitudes run from north to south so that rows increase and freeFromY can work as freeFromX
  // does above; when labels crowd, the northern one stays.
  for (double k = std::floor(layout.north / kMapGraticuleStep); k * kMapGraticuleStep >= layout.south;
       k -= 1.0) {
    const QString text = DegreeLabel(k * kMapGraticuleStep, false);
    const int top = PixelY(layout, k * kMapGraticuleStep) - metrics.height() / 2;
    if (top < freeFromY) continue;
    painter.drawText(map.left() - 6 - metrics.horizontalAdvance(text), top + metrics.ascent(), text);
    freeFromY = top + metrics.height() + 2;
  }
}

// A step of 1, 2, 2.5 or 5 times a power of ten that gives about five ticks.
double TickStep(double range) {
  const double rough = range / 5.0;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  const double norm = rough / magnitude;
  const double factor = norm < 1.5 ? 1.0 : norm < 2.25 ? 2.0 : norm < 3.5 ? 2.5 : norm < 7.5 ? 5.0 : 10.0;
  return factor * magnitude;
}

// Finds the fewest decimals that write the step without loss, so neighbouring tick labels stay
// distinct: 0.25 scales to 2.5 and then 25, giving 2, while 50 gives 0. The tolerance is relative
// because products such as these are rarely exact in binary.
int DecimalsOf(double step) {
  for (int decimals = 0; decimals < 12; ++decimals) {
    const double scaled = step * std::pow(10.0, decimals);
    if (std::abs(scaled - std::round(scaled)) < 1e-6 * scaled) return decimals;
  }
  return 12;
}

// Relies on the label font already set by DrawLegend, and on hasScale being true, since otherwise
// the bar is an empty rectangle.
void DrawColourBar(QPainter& painter, const MapLayout& layout) {
  const QRect& bar = layout.colourBar;
  const auto& table = ViridisTable();
  for (int row = 0; row < bar.height(); ++row) {
    // Samples the scale at the middle of each pixel row, with the top row nearest the maximum.
    const double t = 1.0 - (row + 0.5) / bar.height();
    const Rgb8 c = table[static_cast<std::size_t>(std::lround(t * (kViridisSize - 1)))];
    painter.fillRect(QRect(bar.left(), bar.top() + row, bar.width(), 1), QColor(c.r, c.g, c.b));
  }
  painter.setPen(QColor::fromRgb(kFrameColour));
  // A one-pixel outline is drawn one pixel wider and taller than its rectangle, so this adjustment
  // places the frame just outside the bar and covers none of its colours.
  painter.drawRect(bar.adjusted(-1, -1, 0, 0));

  const double range = layout.scaleMax - layout.scaleMin;
  const double step = TickStep(range);
  const int decimals = DecimalsOf(step);
  const QFontMetrics metrics(painter.font());
  painter.setPen(QColor::fromRgb(kInkColour));
  // The small slack keeps ticks that fall on the ends of the scale: 3 * 0.1 comes out slightly
  // above 0.3 and would otherwise be lost. A scale from 2.6 to 3.8 with step 0.25 starts at k = 11
  // and gets ticks from 2.75 to 3.75.
  for (double k = std::ceil(layout.scaleMin / step - 1e-9); k * step <= layout.scaleMax + 1e-9 * range;
       k += 1.0) {
    const double value = k * step;
    const double t = (value - layout.scaleMin) / range;
    const int y = bar.top() + static_cast<int>(std::lround((1.0 - t) * bar.height()));
    painter.fillRect(QRect(bar.right() + 1, y, kTickLength, 1), QColor::fromRgb(kInkColour));
    // Rounding can leave a tiny remainder or a negative zero where the tick means 0; replacing it
    // keeps a stray minus sign off the label.
    const QString text = QString::number(std::abs(value) < 1e-9 * range ? 0.0 : value, 'f', decimals);
    painter.drawText(bar.right() + 3 + kTickLength, y - metrics.height() / 2 + metrics.ascent(), text);
  }
}

void DrawLegend(QPainter& painter, const MapLayout& layout) {
  painter.setFont(MapFont(kLabelPixelSize));
  const QFontMetrics metrics(painter.font());
  painter.setPen(QColor::fromRgb(kInkColour));
  painter.drawText(layout.notWrittenSwatch.left(), layout.mapArea.top() - 10, QStringLiteral("g/cm3"));
  if (layout.hasScale) DrawColourBar(painter, layout);
  const QRect& swatch = layout.notWrittenSwatch;
  painter.fillRect(swatch, QColor::fromRgb(kMapNotWrittenColour));
  painter.setPen(QColor::fromRgb(kFrameColour));
  painter.drawRect(swatch.adjusted(-1, -1, 0, 0));
  painter.setPen(QColor::fromRgb(kInkColour));
  painter.drawText(swatch.right() + 6, swatch.center().y() - metrics.height() / 2 + metrics.ascent(),
                   QStringLiteral("not written"));
}

void DrawTitle(QPainter& painter, const MapData& data, const MapLayout& layout) {
  painter.setFont(MapFont(kTitlePixelSize));
  painter.setPen(QColor::fromRgb(kInkColour));
  const QString title = QString::fromStdString(MapTitle(data));
  const int width = QFontMetrics(painter.font()).horizontalAdvance(title);
  // A title wider than the image starts 4 pixels from the left edge instead of at a negative
  // position.
  painter.drawText(std::max(4, (layout.imageSize.width() - width) / 2), kTitleBaseline, title);
}

}  // namespace

// A density of 2.7 on a scale from 2.5 to 3.5 gives t = 0.2 and so entry 51. Values outside the
// scale take the colour of its nearer end.
QRgb DensityColour(double density, double scaleMin, double scaleMax) {
  double t = (density - scaleMin) / (scaleMax - scaleMin);
  // Written as a negated comparison because NaN fails every comparison; an unclamped NaN would
  // reach the table index below.
  if (!(t >= 0.0)) t = 0.0;  // also catches NaN
  if (t > 1.0) t = 1.0;
  const Rgb8 c = ViridisTable()[static_cast<std::size_t>(std::lround(t * (kViridisSize - 1)))];
  return qRgb(c.r, c.g, c.b);
}

std::string MapTitle(const MapData& data) {
  std::string title = data.densityType == DensityType::Topo ? "Topo density" : "Crust density";
  if (!data.showWeightedDensity) return title;
  title += ", weighted mean ";
  if (data.weightedDensity && std::isfinite(*data.weightedDensity)) {
    title += QString::number(*data.weightedDensity, 'f', 4).toStdString() + " g/cm3";
  } else {
    title += "n/a";
  }
  return title;
}

namespace {

// Later steps paint over earlier ones: the background must come first, and the graticule must
// follow the cell layer or it would be hidden.
void PaintDensityMap(QPainter& painter, const MapData& data, const MapLayout& layout) {
  painter.fillRect(QRect(QPoint(0, 0), layout.imageSize), QColor::fromRgb(kMapBackgroundColour));
  painter.drawImage(layout.mapArea.topLeft(), CellLayer(data, layout));
  DrawGraticule(painter, layout);
  painter.setPen(QColor::fromRgb(kFrameColour));
  painter.drawRect(layout.mapArea.adjusted(-1, -1, 0, 0));
  DrawGraticuleLabels(painter, layout);
  DrawLegend(painter, layout);
  DrawTitle(painter, data, layout);
}

// The layout of a map that can be drawn now, or empty with the reason in error.
std::optional<MapLayout> DrawableLayout(const MapData& data, const MapStyle& style, std::string& error) {
  // The cast also rejects a plain QCoreApplication, which has no font support. Testing here,
  // before any QFont exists, turns an abort of the process into an ordinary error.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    error = "Drawing the map needs a QGuiApplication (create a crustdens::HeadlessGui first)";
    return std::nullopt;
  }
  return LayoutDensityMap(data, style, error);
}

QByteArray EncodeImage(const QImage& image, MapFormat format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const bool jpeg = format == MapFormat::Jpeg;
  // Quality 92 applies to JPEG; -1 asks Qt for its default with PNG. An empty array tells the
  // caller that encoding failed.
  if (image.isNull() || !image.save(&buffer, jpeg ? "JPEG" : "PNG", jpeg ? 92 : -1)) return {};
  return bytes;
}

QByteArray EncodeSvg(const MapData& data, const MapLayout& layout) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(layout.imageSize);
  svg.setViewBox(QRect(QPoint(0, 0), layout.imageSize));
  svg.setTitle(QString::fromStdString(MapTitle(data)));
  QPainter painter;
  if (!painter.begin(&svg)) return {};
  PaintDensityMap(painter, data, layout);
  // Ending the painter completes the SVG document, so it must happen before bytes is returned.
  painter.end();
  return bytes;
}

const char* FormatName(MapFormat format) {
  switch (format) {
    case MapFormat::Png:
      return "PNG";
    case MapFormat::Jpeg:
      return "JPEG";
    case MapFormat::Svg:
      return "SVG";
  }
  return "";
}

bool WriteMapFile(const std::string& path, const QByteArray& bytes, std::string& errorMessage) {
  if (const auto failure =
          WriteWholeFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
    errorMessage = "Cannot write map file " + path + ": " + *failure;
    return false;
  }
  return true;
}

// Leaves format untouched when the extension is not recognised, so callers must use it only after
// a true result.
bool KnownFormat(const std::string& path, MapFormat& format, std::string& errorMessage) {
  const std::optional<MapFormat> named = MapFormatOf(path);
  if (!named) {
    errorMessage = "Cannot write map file " + path + ": the name must end in " + kMapExtensions;
    return false;
  }
  format = *named;
  return true;
}

}  // namespace

std::optional<MapFormat> MapFormatOf(const std::string& path) {
  const std::string extension = LowercaseExtension(path);
  if (extension == "png") return MapFormat::Png;
  if (extension == "jpg" || extension == "jpeg") return MapFormat::Jpeg;
  if (extension == "svg") return MapFormat::Svg;
  return std::nullopt;
}

QImage RenderDensityMap(const MapData& data, const MapStyle& style, std::string* errorMessage) {
  std::string error;
  const std::optional<MapLayout> layout = DrawableLayout(data, style, error);
  if (!layout) {
    if (errorMessage) *errorMessage = error;
    return QImage();
  }
  QImage image(layout->imageSize, QImage::Format_RGB32);
  QPainter painter(&image);
  PaintDensityMap(painter, data, *layout);
  // The painter must let go of the image before it is returned.
  painter.end();
  return image;
}

bool SaveMapImage(const std::string& path, const QImage& image, std::string& errorMessage) {
  MapFormat format = MapFormat::Png;
  if (!KnownFormat(path, format, errorMessage)) return false;
  if (format == MapFormat::Svg) {
    errorMessage = "Cannot write map file " + path + ": a drawn map is saved as .png or .jpg only";
    return false;
  }
  const QByteArray bytes = EncodeImage(image, format);
  if (bytes.isEmpty()) {
    errorMessage = std::string("Cannot encode the map as ") + FormatName(format);
    return false;
  }
  return WriteMapFile(path, bytes, errorMessage);
}

bool SaveMap(const std::string& path, const MapData& data, std::string& errorMessage, const MapStyle& style) {
  MapFormat format = MapFormat::Png;
  // Checking the name first means an unusable extension fails before any drawing is done.
  if (!KnownFormat(path, format, errorMessage)) return false;
  if (format != MapFormat::Svg) {
    const QImage image = RenderDensityMap(data, style, &errorMessage);
    // A null image ends the call here, so the reason given by RenderDensityMap is not overwritten
    // by SaveMapImage.
    return !image.isNull() && SaveMapImage(path, image, errorMessage);
  }
  const std::optional<MapLayout> layout = DrawableLayout(data, style, errorMessage);
  if (!layout) return false;
  const QByteArray bytes = EncodeSvg(data, *layout);
  if (bytes.isEmpty()) {
    errorMessage = "Cannot encode the map as SVG";
    return false;
  }
  return WriteMapFile(path, bytes, errorMessage);
}

}  // namespace crustdens
