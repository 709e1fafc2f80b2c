// The density map of a run: the written cells as an equirectangular map of the model's cells over
// their extent, coloured on the viridis scale, with its legend in g/cm3, a graticule every
// 30 degrees and a title naming the density type and the weighted mean. Drawn into a QImage
// with QPainter, so it needs no display; text does need a QGuiApplication (see HeadlessGui.h).
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>
#include <string>
#include <vector>

#include "density/RunTypes.h"
#include "geometry/CellGrid.h"

namespace crustdens {

// One written cell: its centre in degrees and its density in the densities' unit (g/cm3).
struct MapCell {
  double lon = 0.0;
  double lat = 0.0;
  double density = 0.0;
};

struct MapData {
  DensityType densityType = DensityType::Crust;
  // The run's volume-weighted density; empty when it is undefined (shown as "n/a").
  std::optional<double> weightedDensity;
  // False for a map made from an output file alone, whose run summary is not known: the title
  // then names the density type only.
  bool showWeightedDensity = true;
  std::vector<MapCell> cells;
  // The size of the cells drawn around the centres.
  CellGrid cellGrid;
};

struct MapStyle {
  // 0: chosen from the extent (whole pixels, at most 64, the map at most 1440 x 1080 pixels;
  // a global map gets 4). Otherwise the scale itself, which must be positive.
  double pixelsPerDegree = 0.0;
  // A fixed colour scale (both or neither); otherwise the range of the finite densities.
  std::optional<double> scaleMin;
  std::optional<double> scaleMax;
};

inline constexpr QRgb kMapBackgroundColour = 0xffffffff;
inline constexpr QRgb kMapNotWrittenColour = 0xffc8c8c8;  // cells of the extent without a line
inline constexpr QRgb kMapGraticuleColour = 0xffffffff;
inline constexpr double kMapGraticuleStep = 30.0;  // degrees
// Neither side of the map may exceed this many pixels.
inline constexpr int kMapMaxSide = 16384;

// Where everything lies in the image; computed without fonts.
struct MapLayout {
  double west = -180.0, east = 180.0, south = -90.0, north = 90.0;  // the cells' outer edges
  double pixelsPerDegree = 4.0;
  QRect mapArea;    // the map's pixels; north-west corner at mapArea.topLeft()
  QRect colourBar;  // the legend's colour bar, the scale's top at the top
  QRect notWrittenSwatch;
  bool hasScale = false;  // false when no density is finite (then no colour bar)
  double scaleMin = 0.0;  // the colour scale's range; never empty (a single value is widened)
  double scaleMax = 1.0;
  QSize imageSize;
};

// Empty optional with a reason in errorMessage when the style cannot give a map of sane size.
std::optional<MapLayout> LayoutDensityMap(const MapData& data, const MapStyle& style,
                                          std::string& errorMessage);

// The viridis colour of a density on the scale [scaleMin, scaleMax] (scaleMin < scaleMax):
// entry round(255 t) for t = (density - scaleMin) / (scaleMax - scaleMin) clamped to [0, 1].
QRgb DensityColour(double density, double scaleMin, double scaleMax);

// "Crust density, weighted mean 2.8500 g/cm3", "Topo density, weighted mean n/a", or the type
// alone when showWeightedDensity is false.
std::string MapTitle(const MapData& data);

// The map, or a null image with the reason in errorMessage (when given): no QGuiApplication in
// the process, or a style that gives no sane size. Any thread may call it once a
// QGuiApplication exists.
QImage RenderDensityMap(const MapData& data, const MapStyle& style = {}, std::string* errorMessage = nullptr);

enum class MapFormat { Png, Jpeg, Svg };

// The extensions a map's file may have, for messages.
inline constexpr const char* kMapExtensions = ".png, .jpg, .jpeg or .svg";

// The format named by the path's extension, in any case; empty for any other extension.
std::optional<MapFormat> MapFormatOf(const std::string& path);

// Renders and writes the map in the format of the path's extension (PNG, JPEG, or SVG with the
// cells as an embedded picture and lines and text as vectors); false with the reason in
// errorMessage. The file is replaced only when the whole map was written (see StagedFile.h; a
// target that is not a regular file is refused).
bool SaveMap(const std::string& path, const MapData& data, std::string& errorMessage,
             const MapStyle& style = {});

// Writes an image already rendered (the one a window shows) the same way, as PNG or JPEG.
bool SaveMapImage(const std::string& path, const QImage& image, std::string& errorMessage);

}  // namespace crustdens
