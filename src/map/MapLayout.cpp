// Where the parts of the density map go: the cells' extent, the scale in pixels per degree, the
// map area, the legend and the colour scale's range. Pure arithmetic, so it runs without fonts.
#include <algorithm>
#include <cmath>
#include <limits>

#include "map/DensityMap.h"
#include "output/WrittenCells.h"

namespace crustdens {
namespace {

// Margins hold the title (top), latitude labels (left), longitude labels (bottom).
constexpr int kMarginLeft = 64;
constexpr int kMarginTop = 56;
constexpr int kMarginBottom = 44;
constexpr int kLegendGap = 24;
constexpr int kBarWidth = 20;
constexpr int kLegendTextWidth = 96;
constexpr int kBarMinHeight = 160;
constexpr int kBarMaxHeight = 480;
constexpr int kSwatchGap = 16;
constexpr int kSwatchHeight = 12;
constexpr int kMinImageWidth = 560;  // room for the title under a map of a few cells

constexpr double kAutoMaxPixelsPerDegree = 64.0;
constexpr double kAutoMaxWidth = 1440.0;
constexpr double kAutoMaxHeight = 1080.0;

// A cell whose centre is not on the globe has no place on the map (and its numbers would make
// the extent, and every loop over it, as large as they are).
bool OnGlobe(const MapCell& cell) { return CentreOnGlobe(cell.lon, cell.lat); }

void SetExtent(const MapData& data, MapLayout& layout) {
  double west = std::numeric_limits<double>::infinity();
  double east = -west, south = west, north = -west;
  for (const MapCell& cell : data.cells) {
    if (!OnGlobe(cell)) continue;
    const CellEdges edges = data.cellGrid.Edges(cell.lon, cell.lat);
    west = std::min(west, edges.west);
    east = std::max(east, edges.east);
    south = std::min(south, edges.south);
    north = std::max(north, edges.north);
  }
  if (west > east) return;  // nothing to place: the whole globe, all of it not written
  layout.west = west;
  layout.east = east;
  layout.south = south;
  layout.north = north;
}

bool SetScale(const MapData& data, const MapStyle& style, MapLayout& layout, std::string& errorMessage) {
  if (style.scaleMin.has_value() != style.scaleMax.has_value()) {
    errorMessage = "The colour scale needs both its minimum and its maximum";
    return false;
  }
  if (style.scaleMin) {
    if (!std::isfinite(*style.scaleMin) || !std::isfinite(*style.scaleMax) ||
        !(*style.scaleMin < *style.scaleMax)) {
      errorMessage = "The colour scale's minimum must be a number below its maximum";
      return false;
    }
    layout.hasScale = true;
    layout.scaleMin = *style.scaleMin;
    layout.scaleMax = *style.scaleMax;
    return true;
  }
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (const MapCell& cell : data.cells) {
    if (!OnGlobe(cell) || !std::isfinite(cell.density)) continue;
    lo = std::min(lo, cell.density);
    hi = std::max(hi, cell.density);
  }
  layout.hasScale = lo <= hi;
  if (!layout.hasScale) return true;
  if (!(lo < hi)) {
    // One density everywhere: a small band around it puts it in the middle of the scale.
    const double half = std::max(0.05, std::abs(lo) * 1e-9);
    lo -= half;
    hi += half;
  }
  layout.scaleMin = lo;
  layout.scaleMax = hi;
  return true;
}

bool SetPixelsPerDegree(const MapStyle& style, MapLayout& layout, std::string& errorMessage) {
  const double width = layout.east - layout.west;
  const double height = layout.north - layout.south;
  if (style.pixelsPerDegree == 0.0) {
    const double fit = std::min({kAutoMaxPixelsPerDegree, kAutoMaxWidth / width, kAutoMaxHeight / height});
    // Whole pixels keep every cell the same size; only absurd extents get a fraction.
    layout.pixelsPerDegree = fit >= 1.0 ? std::floor(fit) : fit;
  } else if (std::isfinite(style.pixelsPerDegree) && style.pixelsPerDegree > 0.0) {
    layout.pixelsPerDegree = style.pixelsPerDegree;
  } else {
    errorMessage = "Pixels per degree must be a positive number";
    return false;
  }
  const double mapWidth = std::round(width * layout.pixelsPerDegree);
  const double mapHeight = std::round(height * layout.pixelsPerDegree);
  if (!(mapWidth <= kMapMaxSide && mapHeight <= kMapMaxSide)) {
    errorMessage = "The map would be larger than " + std::to_string(kMapMaxSide) +
                   " pixels on a side; choose fewer pixels per degree";
    return false;
  }
  layout.mapArea = QRect(kMarginLeft, kMarginTop, std::max(1, static_cast<int>(mapWidth)),
                         std::max(1, static_cast<int>(mapHeight)));
  return true;
}

void SetLegend(MapLayout& layout) {
  const QRect& map = layout.mapArea;
  const int barLeft = map.right() + 1 + kLegendGap;
  int swatchTop = map.top();
  if (layout.hasScale) {
    const int barHeight = std::clamp(map.height(), kBarMinHeight, kBarMaxHeight);
    layout.colourBar = QRect(barLeft, map.top(), kBarWidth, barHeight);
    swatchTop = layout.colourBar.bottom() + 1 + kSwatchGap;
  } else {
    layout.colourBar = QRect();
  }
  layout.notWrittenSwatch = QRect(barLeft, swatchTop, kBarWidth, kSwatchHeight);
  const int contentBottom = std::max(map.bottom(), layout.notWrittenSwatch.bottom());
  const int width = std::max(barLeft + kBarWidth + kLegendTextWidth, kMinImageWidth);
  layout.imageSize = QSize(width, contentBottom + 1 + kMarginBottom);
}

}  // namespace

std::optional<MapLayout> LayoutDensityMap(const MapData& data, const MapStyle& style,
                                          std::string& errorMessage) {
  MapLayout layout;
  SetExtent(data, layout);
  if (!SetScale(data, style, layout, errorMessage)) return std::nullopt;
  if (!SetPixelsPerDegree(style, layout, errorMessage)) return std::nullopt;
  SetLegend(layout);
  return layout;
}

}  // namespace crustdens
