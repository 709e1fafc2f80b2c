// The collector that a run's cellWritten callback feeds.
#include <gtest/gtest.h>

#include <cmath>

#include "map/MapCollector.h"

namespace crustdens {
namespace {

BoundaryRecord At(double lon, double lat) {
  BoundaryRecord record;
  record.lon = lon;
  record.lat = lat;
  return record;
}

// Accepted cells only, one per degree cell (the last written), south to north and west to east.
TEST(MapCollector, KeepsAcceptedCellsOnePerDegreeCellThroughTheRunCallback) {
  MapCollector collector(DensityType::Topo);
  RunCallbacks callbacks;
  callbacks.cellWritten = collector.Callback();
  callbacks.cellWritten(At(10.5, 20.5), CellResult{true, 1e9, 2.67});
  callbacks.cellWritten(At(11.5, 20.5), CellResult{false, 0.0, 0.0});
  callbacks.cellWritten(At(-179.5, -89.5), CellResult{true, 2e9, 2.2});
  callbacks.cellWritten(At(10.5, 20.5), CellResult{true, 1e9, 2.67});
  ASSERT_EQ(collector.size(), 2u);
  EXPECT_EQ(collector.offGlobe(), 0u);

  RunReport report;
  report.outcome = RunOutcome::Completed;
  report.weightedDensity = 2.3566;
  const MapData data = collector.Take(report);
  EXPECT_EQ(data.densityType, DensityType::Topo);
  ASSERT_EQ(data.weightedDensity, std::optional<double>(2.3566));
  EXPECT_TRUE(data.showWeightedDensity);
  ASSERT_EQ(data.cells.size(), 2u);
  EXPECT_EQ(data.cells[0].lon, -179.5);
  EXPECT_EQ(data.cells[0].lat, -89.5);
  EXPECT_EQ(data.cells[0].density, 2.2);
  EXPECT_EQ(data.cells[1].lon, 10.5);
  EXPECT_EQ(data.cells[1].lat, 20.5);
  EXPECT_EQ(data.cells[1].density, 2.67);
  EXPECT_EQ(MapTitle(data), "Topo density, weighted mean 2.3566 g/cm3");

  EXPECT_EQ(collector.size(), 0u);  // taken
  const MapData again = collector.Take(RunReport{});
  EXPECT_TRUE(again.cells.empty());
  EXPECT_EQ(again.densityType, DensityType::Topo);
  EXPECT_EQ(MapTitle(again), "Topo density, weighted mean n/a");
}

// However many lines a run writes, the collector holds one value per degree cell; centres off
// the globe are counted, not kept.
TEST(MapCollector, StaysBoundedAndCountsCentresOffTheGlobe) {
  MapCollector collector(DensityType::Crust);
  for (int i = 0; i < 200000; ++i)
    collector.Add(At(-179.5 + i % 360, -89.5 + (i / 360) % 180), {true, 1.0, 2.0});
  for (double lon : {1e20, -1e20, 360.5, std::nan("")}) collector.Add(At(lon, 0.5), {true, 1.0, 2.0});
  collector.Add(At(0.5, 91.0), {true, 1.0, 2.0});
  collector.Add(At(0.5, 0.5), {false, 0.0, 0.0});  // not accepted: neither kept nor counted
  EXPECT_EQ(collector.size(), 360u * 180u);
  EXPECT_EQ(collector.offGlobe(), 5u);
}

}  // namespace
}  // namespace crustdens
