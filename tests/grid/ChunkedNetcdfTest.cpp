// netCDF-4 grids in chunks taller than the strips read: every node as the netCDF library wrote it,
// each chunk decoded once (GDAL's block cache is raised to hold the row of chunks while the reader
// lives), and a row of chunks that memory cannot hold refused before anything is read, with the
// command that rechunks the file.
#include <gdal.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "MessageLog.h"
#include "grid/ChunkedNetcdf.h"
#include "grid/formats/FormatReaders.h"
#include "grid/formats/GdalSupport.h"
#include "grid/source/GridRowSource.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

using test::ChunkedNetcdf;
using test::MessageLog;
using test::WriteChunkedNetcdf;

float Formula(std::size_t c, std::size_t r) {
  return static_cast<float>((c * 7919 + r * 104729) % 20011) - 5000.0f;
}

// 1500 x 3000 floats in one-column chunks: a chunk is every row of the grid, twice as tall as the
// strips read.
TEST(ChunkedNetcdf, OneColumnChunksAreReadOnceAndWhole) {
  constexpr std::size_t kNx = 1500, kNy = 3000;
  const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/one_column_chunks.nc";
  ASSERT_TRUE(WriteChunkedNetcdf(path, ChunkedNetcdf{kNx, kNy, {kNy, 1}, false, &Formula}));
  // A block cache smaller than the row of chunks (18 MB, the whole grid here).
  RegisterGdalDrivers();
  const GIntBig usualCache = GDALGetCacheMax64();
  const GIntBig cacheBefore = GIntBig{4} << 20;
  GDALSetCacheMax64(cacheBefore);
  MessageLog messages;
  {
    ReaderOutcome outcome = OpenGdalRows(path, messages.Sink());
    ASSERT_EQ(outcome.kind, ReaderOutcome::Kind::Took) << (messages.texts.empty() ? "" : messages.texts[0]);
    GridRowSource& source = *outcome.source;
    // The cache holds the row of chunks while the reader lives.
    EXPECT_GE(GDALGetCacheMax64(), static_cast<GIntBig>(kNx * kNy * sizeof(float)));
    ASSERT_EQ(source.Header().nx, kNx);
    ASSERT_EQ(source.Header().ny, kNy);
    std::uint64_t wrong = 0, read = 0;
    while (!source.Done()) {
      const RowBlock block = source.NextRows();
      ASSERT_FALSE(source.Failed());
      ASSERT_GT(block.rows, 0u);
      ASSERT_LT(block.rows, kNy);  // strips shorter than the chunks
      for (std::uint32_t k = 0; k < block.rows; ++k) {
        const std::size_t south = source.GridRow(block.firstRow + k);
        for (std::size_t c = 0; c < kNx; ++c) wrong += block.nodes[k * kNx + c] != Formula(c, south);
        read += kNx;
      }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(read, kNx * kNy);
  }
  EXPECT_EQ(GDALGetCacheMax64(), cacheBefore);
  GDALSetCacheMax64(usualCache);
  EXPECT_TRUE(messages.texts.empty());
  fs::remove(path);
}

// Refused at once, with nccopy's way to rechunk: one-column chunks whose row across the grid takes
// 1144 MiB (100000 columns of 3000 rows), and a chunk spanning 8 time steps of a 6000 x 6000 grid
// (1098 MiB for a 137 MiB step). No chunk is written: the files take a few megabytes.
TEST(ChunkedNetcdf, ChunksBeyondTheMemoryBoundAreRefusedWithTheWayToRechunk) {
  struct Case {
    const char* name;
    ChunkedNetcdf spec;
    const char* refusal;
  } cases[] = {
      {"wide_columns.nc", {100000, 3000, {3000, 1}}, "is stored in rows of chunks of 1144 MiB"},
      {"time_chunks.nc", {6000, 6000, {8, 6000, 6000}, true}, "is stored in chunks of 1098 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(CRUSTDENS_BINARY_DIR) + "/" + c.name;
    ASSERT_TRUE(WriteChunkedNetcdf(path, c.spec));
    MessageLog messages;
    const ReaderOutcome outcome = OpenGdalRows(path, messages.Sink());
    EXPECT_EQ(outcome.kind, ReaderOutcome::Kind::Failed);
    ASSERT_EQ(messages.texts.size(), 1u);
    const std::string& text = messages.texts[0];
    EXPECT_NE(text.find("Grid file " + path + " " + c.refusal + ", more than the 1024 MiB"),
              std::string::npos)
        << text;
    const std::string rechunk =
        c.spec.time ? "nccopy -c time/1,lat/512,lon/512 " : "nccopy -c lat/512,lon/512 ";
    EXPECT_NE(text.find(rechunk + path + " rechunked.nc"), std::string::npos) << text;
    fs::remove(path);
  }
}

}  // namespace
}  // namespace crustdens
