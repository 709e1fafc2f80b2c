// The density map drawn from a small run: pixels that must hold (cell colours on the scale, the
// colour of cells not written, the graticule, the legend), the layout, the colour scale and
// the title.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <limits>

#include "map/DensityMap.h"
#include "map/RunOutputCells.h"

namespace crustdens {
namespace {

// Viridis entries as published (matplotlib's table rounded to 8 bits), written out here so the
// test does not lean on the table it checks.
constexpr QRgb kViridis0 = 0xff440154;    // 68, 1, 84
constexpr QRgb kViridis100 = 0xff2a768e;  // 42, 118, 142
constexpr QRgb kViridis153 = 0xff22a884;  // 34, 168, 132
constexpr QRgb kViridis204 = 0xff7ad151;  // 122, 209, 81
constexpr QRgb kViridis255 = 0xfffde725;  // 253, 231, 37

std::string Hex(QRgb colour) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06x", colour & 0xffffffu);
  return text;
}

MapData SmallRun() {
  MapData data;
  data.densityType = DensityType::Crust;
  data.weightedDensity = 2.65;
  std::string error;
  EXPECT_TRUE(ReadRunOutputCells(std::string(CRUSTDENS_TEST_DATA) + "/map/small-run.dat", data.cells, error))
      << error;
  return data;
}

class SmallRunMap : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = SmallRun();
    std::string error;
    image_ = RenderDensityMap(data_, {}, &error);
    ASSERT_FALSE(image_.isNull()) << error;
    auto layout = LayoutDensityMap(data_, {}, error);
    ASSERT_TRUE(layout.has_value()) << error;
    layout_ = *layout;
  }
  // Pixel at a geographic position; the map's north-west corner is (28 E, 32 N), 64 px/degree.
  QRgb At(double lon, double lat) const {
    const int x = layout_.mapArea.left() + static_cast<int>(std::floor((lon - 28.0) * 64.0));
    const int y = layout_.mapArea.top() + static_cast<int>(std::floor((32.0 - lat) * 64.0));
    return image_.pixel(x, y) | 0xff000000u;
  }
  MapData data_;
  QImage image_;
  MapLayout layout_;
};

TEST_F(SmallRunMap, LayoutCoversTheCellsExtent) {
  EXPECT_EQ(layout_.west, 28.0);
  EXPECT_EQ(layout_.east, 32.0);
  EXPECT_EQ(layout_.south, 28.0);
  EXPECT_EQ(layout_.north, 32.0);
  EXPECT_EQ(layout_.pixelsPerDegree, 64.0);
  EXPECT_EQ(layout_.mapArea.size(), QSize(256, 256));
  EXPECT_TRUE(layout_.hasScale);
  EXPECT_EQ(layout_.scaleMin, 2.0);
  EXPECT_EQ(layout_.scaleMax, 3.0);
  EXPECT_EQ(image_.size(), layout_.imageSize);
  EXPECT_TRUE(QRect(QPoint(0, 0), image_.size()).contains(layout_.mapArea));
  EXPECT_TRUE(QRect(QPoint(0, 0), image_.size()).contains(layout_.colourBar));
}

TEST_F(SmallRunMap, WrittenCellsTakeTheirScaleColour) {
  struct Case {
    double lon, lat;
    QRgb expected;
  } cases[] = {
      {28.5, 31.5, kViridis0},    // 2.000: bottom of the scale, north-west corner
      {29.5, 31.5, kViridis153},  // 2.600
      {30.5, 30.5, kViridis204},  // 2.800
      {29.5, 29.5, kViridis100},  // 2.392: 255 * 0.392 = 99.96
      {28.5, 28.5, kViridis153},  // 2.600, south-west corner
      {31.5, 28.5, kViridis255},  // 3.000: top of the scale, south-east corner
  };
  for (const Case& c : cases) {
    // Near its corners and at its centre; the 30-degree lines take the first column and row of
    // the cells east and south of them, which 0.48 degrees from the centre stays clear of.
    for (double dx : {-0.48, 0.0, 0.48}) {
      for (double dy : {-0.48, 0.0, 0.48}) {
        EXPECT_EQ(Hex(At(c.lon + dx, c.lat + dy)), Hex(c.expected)) << c.lon << " " << c.lat;
      }
    }
  }
}

TEST_F(SmallRunMap, CellsNotWrittenAreNeutral) {
  const double notWritten[][2] = {{31.5, 31.5}, {30.5, 31.5}, {28.5, 30.5}, {31.5, 29.5}, {28.5, 29.5}};
  for (const auto& cell : notWritten) {
    EXPECT_EQ(Hex(At(cell[0], cell[1])), Hex(kMapNotWrittenColour)) << cell[0] << " " << cell[1];
  }
}

TEST_F(SmallRunMap, GraticuleCrossesAtThirtyDegrees) {
  const QRect& map = layout_.mapArea;
  const int column = map.left() + 128;  // 30 E
  const int row = map.top() + 128;      // 30 N
  for (int y = map.top(); y <= map.bottom(); ++y) {
    ASSERT_EQ(Hex(image_.pixel(column, y)), Hex(kMapGraticuleColour)) << "row " << y;
  }
  for (int x = map.left(); x <= map.right(); ++x) {
    ASSERT_EQ(Hex(image_.pixel(x, row)), Hex(kMapGraticuleColour)) << "column " << x;
  }
  // One pixel wide: the cells on both sides keep their colours next to it.
  const int y = map.top() + 32 + 64;  // the row of cells centred at 30.5 N
  EXPECT_EQ(Hex(image_.pixel(column - 1, y)), Hex(kMapNotWrittenColour));  // 29.5 E, 30.5 N
  EXPECT_EQ(Hex(image_.pixel(column + 1, y)), Hex(kViridis204));           // 30.5 E, 30.5 N
  const int x = map.left() + 32 + 64;  // the column of cells centred at 29.5 E
  EXPECT_EQ(Hex(image_.pixel(x, row - 1)), Hex(kMapNotWrittenColour));  // 29.5 E, 30.5 N
  EXPECT_EQ(Hex(image_.pixel(x, row + 1)), Hex(kViridis100));           // 29.5 E, 29.5 N
  // No other graticule line: 0 and 60 degrees lie outside the extent.
  EXPECT_EQ(Hex(image_.pixel(map.left() + 64, map.top() + 32)), Hex(kViridis153));
}

TEST_F(SmallRunMap, LegendBarRunsFromTopToBottomOfTheScale) {
  const QRect& bar = layout_.colourBar;
  ASSERT_EQ(bar.height(), 256);  // as tall as the map
  const int x = bar.center().x();
  EXPECT_EQ(Hex(image_.pixel(x, bar.top())), Hex(kViridis255));
  EXPECT_EQ(Hex(image_.pixel(x, bar.bottom())), Hex(kViridis0));
  // Row 102 stands for 1 - 102.5 / 256 of the scale: 2.5996 g/cm3, like the cells of 2.600.
  EXPECT_EQ(Hex(image_.pixel(x, bar.top() + 102)), Hex(kViridis153));
  EXPECT_EQ(Hex(image_.pixel(layout_.notWrittenSwatch.center())), Hex(kMapNotWrittenColour));
}

TEST_F(SmallRunMap, TitleAndLabelsAreDrawn) {
  // Dark pixels above the map (the title) and left of it (the latitude labels) show that text
  // renders without a display.
  auto darkPixels = [&](const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) count += qGray(image_.pixel(x, y)) < 100;
    }
    return count;
  };
  EXPECT_GT(darkPixels(QRect(0, 0, image_.width(), 36)), 100);
  EXPECT_GT(darkPixels(QRect(0, layout_.mapArea.top() + 110, layout_.mapArea.left() - 2, 36)), 10);
  EXPECT_GT(darkPixels(QRect(layout_.mapArea.left() + 100, layout_.mapArea.bottom() + 2, 60, 30)), 10);
}

TEST(DensityColour, Cases) {
  struct Case {
    double density, lo, hi;
    QRgb expected;
  } cases[] = {
      {2.0, 2.0, 3.0, kViridis0},
      {3.0, 2.0, 3.0, kViridis255},
      {1.0, 2.0, 3.0, kViridis0},    // below the scale: clamped
      {9.0, 2.0, 3.0, kViridis255},  // above the scale: clamped
      {2.0 + 100.0 / 255.0, 2.0, 3.0, kViridis100},
      {0.6, 0.0, 1.0, kViridis153},
      {-0.2, -1.0, 0.0, kViridis204},
      {std::numeric_limits<double>::quiet_NaN(), 2.0, 3.0, kViridis0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(DensityColour(c.density, c.lo, c.hi)), Hex(c.expected)) << c.density;
  }
}

TEST(MapTitle, Cases) {
  struct Case {
    DensityType type;
    std::optional<double> mean;
    bool show;
    const char* expected;
  } cases[] = {
      {DensityType::Crust, 2.85, true, "Crust density, weighted mean 2.8500 g/cm3"},
      {DensityType::Topo, 2.123456, true, "Topo density, weighted mean 2.1235 g/cm3"},
      {DensityType::Topo, std::nullopt, true, "Topo density, weighted mean n/a"},
      {DensityType::Crust, std::numeric_limits<double>::infinity(), true, "Crust density, weighted mean n/a"},
      {DensityType::Crust, 2.85, false, "Crust density"},
  };
  for (const Case& c : cases) {
    MapData data;
    data.densityType = c.type;
    data.weightedDensity = c.mean;
    data.showWeightedDensity = c.show;
    EXPECT_EQ(MapTitle(data), c.expected);
  }
}

MapData GlobalRun() {
  MapData data;
  for (int row = 0; row < 180; ++row) {
    for (int column = 0; column < 360; ++column) {
      data.cells.push_back(MapCell{-179.5 + column, 89.5 - row, 2.0 + (row + column) % 100 / 100.0});
    }
  }
  return data;
}

TEST(LayoutDensityMap, GlobalRunGetsFourPixelsPerDegree) {
  std::string error;
  const auto layout = LayoutDensityMap(GlobalRun(), {}, error);
  ASSERT_TRUE(layout.has_value()) << error;
  EXPECT_EQ(layout->pixelsPerDegree, 4.0);
  EXPECT_EQ(layout->mapArea.size(), QSize(1440, 720));
  EXPECT_EQ(layout->west, -180.0);
  EXPECT_EQ(layout->north, 90.0);
  EXPECT_EQ(layout->scaleMin, 2.0);
  EXPECT_EQ(layout->scaleMax, 2.99);
}

TEST(LayoutDensityMap, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<MapCell> cells;
    MapStyle style;
    bool ok;
    bool hasScale;
    double scaleMin, scaleMax;
    QSize mapSize;
  } cases[] = {
      {"no cells: the globe, no scale", {}, {}, true, false, 0.0, 1.0, QSize(1440, 720)},
      {"one density: widened",
       {{10.5, 20.5, 2.7}, {11.5, 20.5, 2.7}},
       {},
       true,
       true,
       2.65,
       2.75,
       QSize(128, 64)},
      {"non-finite densities only", {{10.5, 20.5, std::nan("")}}, {}, true, false, 0.0, 1.0, QSize(64, 64)},
      {"cell without position ignored",
       {{10.5, 20.5, 2.5}, {std::nan(""), 0.0, 9.0}, {11.5, 21.5, 2.6}},
       {},
       true,
       true,
       2.5,
       2.6,
       QSize(128, 128)},
      {"fixed scale", {{10.5, 20.5, 2.5}}, {2.0, 2.0, 3.0}, true, true, 2.0, 3.0, QSize(2, 2)},
      // Such numbers once stretched the extent and the graticule loops with it (1e20: forever).
      {"centres off the globe left out",
       {{0.5, 0.5, 1}, {2999.5, 0.5, 2}, {1e20, 0.5, 2}, {0.5, -1e20, 2}, {-360.5, 0.5, 2}, {0.5, 90.5, 2}},
       {},
       true,
       true,
       0.95,
       1.05,
       QSize(64, 64)},
      {"both edges of the globe",
       {{-359.5, -89.5, 1}, {359.5, 89.5, 2}},
       {},
       true,
       true,
       1,
       2,
       QSize(1440, 360)},
      {"half a scale", {{0.5, 0.5, 1}}, {0.0, 2.0, std::nullopt}, false, false, 0, 0, {}},
      {"inverted scale", {{0.5, 0.5, 1}}, {0.0, 3.0, 2.0}, false, false, 0, 0, {}},
      {"negative pixels per degree", {{0.5, 0.5, 1}}, {-1.0, {}, {}}, false, false, 0, 0, {}},
      {"NaN pixels per degree", {{0.5, 0.5, 1}}, {std::nan(""), {}, {}}, false, false, 0, 0, {}},
      {"too large", {{0.5, 0.5, 1}, {359.5, 0.5, 2}}, {100.0, {}, {}}, false, false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    MapData data;
    data.cells = c.cells;
    std::string error;
    const auto layout = LayoutDensityMap(data, c.style, error);
    ASSERT_EQ(layout.has_value(), c.ok) << c.name << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.name;
      EXPECT_TRUE(RenderDensityMap(data, c.style).isNull()) << c.name;
      continue;
    }
    EXPECT_EQ(layout->hasScale, c.hasScale) << c.name;
    if (c.hasScale) {
      EXPECT_DOUBLE_EQ(layout->scaleMin, c.scaleMin) << c.name;
      EXPECT_DOUBLE_EQ(layout->scaleMax, c.scaleMax) << c.name;
    }
    EXPECT_EQ(layout->mapArea.size(), c.mapSize) << c.name;
    EXPECT_FALSE(RenderDensityMap(data, c.style).isNull()) << c.name;
  }
}

// Cells of 2 and of 0.5 degrees take their own size on the map: the extent reaches half a cell
// beyond the outer centres, and each cell fills its square (no grey between them).
TEST(RenderDensityMap, CellsTakeTheSizeOfTheCellGrid) {
  struct Case {
    double size;
    std::vector<MapCell> cells;
    double west, east, south, north;
  } cases[] = {
      {2.0, {{11.0, 45.0, 2.0}, {13.0, 47.0, 3.0}}, 10.0, 14.0, 44.0, 48.0},
      {0.5,
       {{10.25, 45.25, 2.0}, {10.75, 45.25, 3.0}, {10.25, 45.75, 2.5}, {10.75, 45.75, 2.2}},
       10.0,
       11.0,
       45.0,
       46.0},
  };
  for (const Case& c : cases) {
    MapData data;
    data.cells = c.cells;
    data.cellGrid = *CellGrid::OfSize(c.size);
    std::string error;
    const MapStyle style{10.0, {}, {}};
    const auto layout = LayoutDensityMap(data, style, error);
    ASSERT_TRUE(layout.has_value()) << error;
    EXPECT_EQ(std::vector<double>({layout->west, layout->east, layout->south, layout->north}),
              std::vector<double>({c.west, c.east, c.south, c.north}))
        << c.size;
    const QImage image = RenderDensityMap(data, style, &error);
    ASSERT_FALSE(image.isNull()) << error;
    for (const MapCell& cell : c.cells) {
      // The pixel a third of a cell from the centre, towards its south-west corner, has its colour.
      const double third = c.size / 3.0;
      const int x = layout->mapArea.left() + static_cast<int>((cell.lon - third - layout->west) * 10.0);
      const int y = layout->mapArea.top() + static_cast<int>((layout->north - cell.lat + third) * 10.0);
      EXPECT_EQ(Hex(image.pixel(x, y)), Hex(DensityColour(cell.density, layout->scaleMin, layout->scaleMax)))
          << c.size << " " << cell.lon << " " << cell.lat;
    }
  }
}

TEST(RenderDensityMap, NonFiniteDensityIsNeutralAndScaleIgnoresIt) {
  MapData data;
  data.cells = {{0.5, 0.5, 2.0}, {1.5, 0.5, std::numeric_limits<double>::infinity()}, {2.5, 0.5, 3.0}};
  std::string error;
  const QImage image = RenderDensityMap(data, {}, &error);
  ASSERT_FALSE(image.isNull()) << error;
  const auto layout = LayoutDensityMap(data, {}, error);
  ASSERT_TRUE(layout.has_value());
  const int y = layout->mapArea.center().y();
  const int ppd = static_cast<int>(layout->pixelsPerDegree);
  EXPECT_EQ(Hex(image.pixel(layout->mapArea.left() + ppd / 2, y)), Hex(kViridis0));
  EXPECT_EQ(Hex(image.pixel(layout->mapArea.left() + ppd * 3 / 2, y)), Hex(kMapNotWrittenColour));
  EXPECT_EQ(Hex(image.pixel(layout->mapArea.left() + ppd * 5 / 2, y)), Hex(kViridis255));
}

TEST(RenderDensityMap, LongitudesFrom0To360DrawTheGraticuleAt180) {
  MapData data;
  data.cells = {{170.5, 0.5, 2.0}, {189.5, 0.5, 3.0}};  // 170 to 190 degrees: one line at 180
  std::string error;
  const QImage image = RenderDensityMap(data, {}, &error);
  ASSERT_FALSE(image.isNull()) << error;
  const auto layout = LayoutDensityMap(data, {}, error);
  ASSERT_TRUE(layout.has_value());
  const int x = layout->mapArea.left() + static_cast<int>(10 * layout->pixelsPerDegree);
  EXPECT_EQ(Hex(image.pixel(x, layout->mapArea.top())), Hex(kMapGraticuleColour));
  EXPECT_EQ(Hex(image.pixel(x - 1, layout->mapArea.top())), Hex(kMapNotWrittenColour));
}

}  // namespace
}  // namespace crustdens
