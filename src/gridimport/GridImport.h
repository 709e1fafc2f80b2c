// TGridImport: one regular elevation grid held as 32-bit float nodes, with its geometry, blank
// convention and statistics, and LoadGrid, which tries the format readers in a fixed order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gridimport/LargePages.h"
#include "gridimport/MemoryProbe.h"
#include "gridimport/MessageSink.h"

namespace crustdens {

// The float nearest to 1.70141e38: what every reader stores for a blank node.
inline constexpr float kBlankNode = 1.70141e38f;
// The blank value of the Surfer formats as a double; a Surfer node at or above it is blank.
inline constexpr double kSurferBlank = 1.70141e38;

// A node that holds no elevation: the blank marker of any format, or not a number at all.
inline bool IsBlankNode(float v) { return !(static_cast<double>(v) < kSurferBlank); }

// Which reader took the file.
enum FormatCode : std::int32_t {
  kFormatSurfer7 = 0,
  kFormatSurfer6 = 1,
  kFormatGeosoft = 2,
  kFormatSurferAscii = 3,
  kFormatEsriAscii = 4,
  kFormatNone = 5,
  kFormatGdal = 6,    // any other raster that GDAL opens (netCDF, GMT grids, GeoTIFF, ...)
  kFormatArrays = 7,  // nodes handed over in memory (LoadGridArrays), not read from a file
};

// Reader results: a reader returns 0 when it has taken the file and 1 when it declines it.
// A reader that recognised its format but found the file damaged or unsound (or could not open
// it at all) returns kReaderFailed after its message: no later reader is tried and the load fails.
inline constexpr int kReaderTook = 0;
inline constexpr int kReaderDeclined = 1;
inline constexpr int kReaderFailed = 2;

// Count, sum and sum of squares of the non-blank nodes, gathered while a reader reads them.
struct NodeStatistics {
  double n = 0.0;
  double s = 0.0;
  double q = 0.0;

  void Add(double v) {
    n += 1.0;
    s += v;
    q += v * v;
  }
  // Sets mean and sample standard deviation when more than one node was counted; otherwise the
  // previous values stay.
  void Finish(double& zmean, double& zstddev) const;
};

// The columns of the grid: data[ix][iy], one contiguous block, column after column.
struct NodeColumns {
  float* base = nullptr;
  std::uint32_t rows = 0;

  float* operator[](std::size_t ix) const { return base + ix * static_cast<std::size_t>(rows); }
  explicit operator bool() const { return base != nullptr; }
};

class TGridImport {
 public:
  explicit TGridImport(MessageSink sink = {}, MemoryProbe availableMemory = AvailablePhysicalMemory);
  ~TGridImport();
  TGridImport(const TGridImport&) = delete;
  TGridImport& operator=(const TGridImport&) = delete;

  // Loads the grid file at path; true when one of the readers took it into memory or left it
  // file-backed (see FileBacked). False when no reader took it (formatCode is then 5) or when
  // the file was recognised but is damaged or unsound.
  bool LoadGrid(const std::string& path);

  bool DeriveFromLimits();
  bool DeriveFromSpacing();
  bool AllocateNodes();

  // The readers, in LoadGrid's order: kReaderTook, kReaderDeclined or kReaderFailed.
  int ReadSurfer7Grid(const std::string& path);
  int ReadSurfer6BinaryGrid(const std::string& path);
  int ReadGeosoftGrid(const std::string& path);
  int ReadSurferAsciiGrid(const std::string& path);
  int ReadEsriAsciiGrid(const std::string& path);
  // Tried last: any raster GDAL can open, band 1, nodes at the pixel centres.
  int ReadGdalGrid(const std::string& path);

  // Header checks shared by every reader, run on the counts and the geometry fields before the
  // nodes are allocated: at least 2 nodes per axis, counts that fit, finite positive spacing.
  // Shows a message naming the file and returns false when the header is unsound.
  enum class GeometryFrom { Limits, Spacing };
  bool HeaderIsSound(std::string_view path, GeometryFrom source);

  // A grid that a binary reader took but could not hold in memory: its nodes are unreadable.
  bool FileBacked() const { return !inMemory && fileHandle >= 0; }
  // The node at column ix, row iy of a grid held in memory.
  float Node(std::uint32_t ix, std::uint32_t iy) const { return data[ix][iy]; }
  std::size_t NodeCount() const { return static_cast<std::size_t>(nx) * ny; }

  void Notify(std::string_view text) const { crustdens::Notify(sink_, text); }
  const MessageSink& Sink() const { return sink_; }

  // Whether LoadGrid falls back on GDAL after the five readers of its own formats. The fuzzers
  // turn it off: they test this project's readers, not GDAL's format libraries.
  bool tryGdal = true;

  int fileHandle = -1;
  double zbase = 0.0;
  double zmult = 1.0;
  std::int64_t dataOffset = 0;
  bool inMemory = false;
  std::int32_t formatCode = kFormatNone;
  NodeColumns data;
  double blankValue = kSurferBlank;
  std::uint32_t blankCount = 0;
  std::uint32_t nx = 0;
  std::uint32_t ny = 0;
  double xmin = 0.0, xmax = 0.0, xrange = 0.0, dx = 0.0;
  double ymin = 0.0, ymax = 0.0, yrange = 0.0, dy = 0.0;
  double zmin = 0.0, zmax = 0.0, zrange = 0.0;
  double zmean = 0.0;
  double zstddev = 1.0;
  // The GDAL driver that read the grid (e.g. "netCDF", "GTiff") when formatCode is kFormatGdal.
  std::string gdalDriver;

 private:
  void ReleaseNodes();
  void CloseFile();

  MessageSink sink_;
  MemoryProbe availableMemory_;
  LargePageArray<float> nodes_;
};

}  // namespace crustdens
