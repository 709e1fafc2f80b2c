// A grid file read as a source of rows: the header first (geometry, blank convention, the order of
// the file's rows), then whole rows in the file's own order, a block at a time, with the statistics
// of the nodes gathered as the rows pass. Nothing here holds more than a block of rows, so a grid
// of any size can be read in bounded memory.
#pragma once

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gridimport/GridFile.h"
#include "gridimport/MessageSink.h"

namespace crustdens {

// The float nearest to 1.70141e38: what every reader stores for a blank node.
inline constexpr float kBlankNode = 1.70141e38f;
// The blank value of the Surfer formats as a double; a Surfer node at or above it is blank.
inline constexpr double kSurferBlank = 1.70141e38;

// Doubles from here on round to infinity as floats.
inline constexpr double kFloatOverflow = static_cast<double>(FLT_MAX) + 0x1p103;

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

// What a grid file says about its grid, and what its nodes add up to once all rows are read
// (zmean, zstddev, blankCount; zmin and zmax as each format defines them).
struct GridHeader {
  std::int32_t formatCode = kFormatNone;
  // The GDAL driver that read the grid (e.g. "netCDF", "GTiff") when formatCode is kFormatGdal.
  std::string gdalDriver;
  std::uint32_t nx = 0;
  std::uint32_t ny = 0;
  double xmin = 0.0, xmax = 0.0, xrange = 0.0, dx = 0.0;
  double ymin = 0.0, ymax = 0.0, yrange = 0.0, dy = 0.0;
  double zmin = 0.0, zmax = 0.0, zrange = 0.0;
  double zmean = 0.0;
  double zstddev = 1.0;
  double blankValue = kSurferBlank;
  std::uint64_t blankCount = 0;  // a grid may hold more than 2^32 nodes
  // Geosoft's scaling of its stored integers: node = element / zmult + zbase.
  double zbase = 0.0;
  double zmult = 1.0;

  std::size_t NodeCount() const { return static_cast<std::size_t>(nx) * ny; }
  // The rest of the geometry from the limits (nx, ny and the four limits) or from the spacing
  // (nx, ny, the lower-left node and the spacing).
  void DeriveFromLimits();
  void DeriveFromSpacing();
};

// The nodes of a grid that arrive as values of any kind (GDAL's bands, arrays in memory), one at
// a time: a node no 32-bit float holds below the blank (NaN, infinite, at or above the blank)
// becomes the blank node and is counted as blank; any other is counted into the statistics and
// widens [zmin, zmax], which the first such node sets.
class NodeCounter {
 public:
  float Take(float node) {
    if (!std::isfinite(node) || node >= kBlankNode) {
      ++blanks_;
      return kBlankNode;
    }
    stats_.Add(node);
    if (!any_ || node < zmin_) zmin_ = node;
    if (!any_ || node > zmax_) zmax_ = node;
    any_ = true;
    return node;
  }
  // Adds the blanks to blankCount and sets the statistics; zmin and zmax stay as they were when
  // every node was blank.
  void Finish(GridHeader& header) const;

 private:
  NodeStatistics stats_;
  std::uint64_t blanks_ = 0;
  bool any_ = false;
  double zmin_ = 0.0, zmax_ = 0.0;
};

// Header checks shared by every reader, run on the counts and the geometry before any row is
// read: at least 2 nodes per axis, counts that fit, finite positive spacing. Shows a message naming
// the file and returns false when the header is unsound.
enum class GeometryFrom { Limits, Spacing };
bool HeaderIsSound(const GridHeader& header, std::string_view path, GeometryFrom source,
                   const MessageSink& sink);

// For a grid whose rows are taken as latitudes (a GDAL raster: one in projected coordinates is
// refused before), after its geometry is complete: no row more than half a spacing beyond a pole. Shows a
// message naming the file and returns false otherwise. The project's own formats carry no coordinate system,
// and files in projected coordinates are read by them as they always were.
bool RowsWithinThePoles(const GridHeader& header, std::string_view path, const MessageSink& sink);

// The message for a header that cannot describe a grid; the same wording as HeaderIsSound's.
std::string HeaderRejection(std::string_view path, std::string_view reason);

// A block of whole rows, in the file's order, each row from west to east; valid until the next
// call for rows.
struct RowBlock {
  const float* nodes = nullptr;
  std::uint32_t firstRow = 0;  // in file order: 0 is the file's first row
  std::uint32_t rows = 0;
  explicit operator bool() const { return rows != 0; }
};

class GridRowSource {
 public:
  virtual ~GridRowSource() = default;

  const GridHeader& Header() const { return header_; }
  // Whether the file's first row is the northern one (otherwise the southern one).
  bool NorthFirst() const { return northFirst_; }
  // Grid row (0 the southern) of file row r.
  std::uint32_t GridRow(std::uint32_t fileRow) const {
    return northFirst_ ? header_.ny - 1 - fileRow : fileRow;
  }

  // The next block of rows; no rows once every row was read, or when the file turned out to be
  // damaged (then after a message naming the file, and Failed() is true). The statistics of the
  // header are complete once the last block was taken and the next call gave no rows.
  RowBlock NextRows();
  // The same, but the block stays valid through the next call as well, so that it can be worked on
  // while the next one is read: a reader that reuses one buffer has its block copied into one of
  // two buffers kept here.
  RowBlock NextKeptRows();
  bool Failed() const { return failed_; }
  bool Done() const { return rowsRead_ == header_.ny || failed_; }
  // Whether a block stays valid through the next call for rows as well (the source fills two
  // buffers in turn).
  virtual bool KeepsPreviousBlock() const { return false; }
  std::uint32_t RowsRead() const { return rowsRead_; }

 protected:
  GridRowSource(std::string path, MessageSink sink) : path_(std::move(path)), sink_(std::move(sink)) {}

  // Reads the block of rows from file row first on (at most rows); false after a message when the
  // file is damaged. Called in file order.
  virtual bool ReadRows(std::uint32_t first, std::uint32_t& rows, const float*& nodes) = 0;
  // Completes the statistics after the last row.
  virtual void FinishStatistics() = 0;

  void Notify(std::string_view text) const { crustdens::Notify(sink_, text); }
  const std::string& Path() const { return path_; }

  GridHeader header_;
  bool northFirst_ = false;

 private:
  std::string path_;
  MessageSink sink_;
  std::uint32_t rowsRead_ = 0;
  std::vector<float> kept_[2];  // NextKeptRows' copies, in turn
  int keptTurn_ = 0;
  bool failed_ = false;
  bool finished_ = false;
};

// How a reader met a file: took it (and gives its rows), declined it (not its format, no message),
// or failed (its format, but damaged or unsound; a message said why and no later reader is tried).
struct ReaderOutcome {
  enum class Kind { Took, Declined, Failed };
  Kind kind = Kind::Declined;
  std::unique_ptr<GridRowSource> source;

  static ReaderOutcome Declined() { return {}; }
  static ReaderOutcome Failed() { return {Kind::Failed, nullptr}; }
  static ReaderOutcome Took(std::unique_ptr<GridRowSource> source) { return {Kind::Took, std::move(source)}; }
};

// One reader: recognises its format from the open file's first bytes and reads its header.
// file is owned by the caller until the reader takes it.
using OpenReader = ReaderOutcome (*)(std::unique_ptr<GridFile>& file, const MessageSink& sink);

ReaderOutcome OpenSurfer7Rows(std::unique_ptr<GridFile>& file, const MessageSink& sink);
ReaderOutcome OpenSurfer6Rows(std::unique_ptr<GridFile>& file, const MessageSink& sink);
ReaderOutcome OpenGeosoftRows(std::unique_ptr<GridFile>& file, const MessageSink& sink);
ReaderOutcome OpenSurferAsciiRows(std::unique_ptr<GridFile>& file, const MessageSink& sink);
ReaderOutcome OpenEsriAsciiRows(std::unique_ptr<GridFile>& file, const MessageSink& sink);
// Any raster GDAL can open by its path (band 1, nodes at the pixel centres); tried last. With
// netcdfDirect, the values of a classic netCDF grid are read straight from the file where they
// cannot differ from GDAL's (NetcdfClassicStrips.h).
ReaderOutcome OpenGdalRows(const std::string& path, const MessageSink& sink, bool netcdfDirect = true);

// The readers of the formats this project reads itself, in the order they are tried. Adding a
// format means adding its reader and one line here.
struct NativeReader {
  std::int32_t format;
  OpenReader open;
};
inline constexpr NativeReader kNativeReaders[] = {
    {kFormatSurfer7, &OpenSurfer7Rows},     {kFormatSurfer6, &OpenSurfer6Rows},
    {kFormatGeosoft, &OpenGeosoftRows},     {kFormatSurferAscii, &OpenSurferAsciiRows},
    {kFormatEsriAscii, &OpenEsriAsciiRows},
};

struct OpenGridOptions {
  // Whether GDAL is tried after the readers of the project's own formats. The fuzzers turn it off:
  // they test this project's readers, not GDAL's format libraries.
  bool tryGdal = true;
  // Only this native format's reader is tried (kFormatNone: all, in order).
  std::int32_t onlyFormat = kFormatNone;
  // Whether classic netCDF grids are read straight from the file rather than through GDAL: the
  // same values, faster. Turned off only to compare the two.
  bool netcdfDirect = true;
  // Set from another thread (Ctrl-C) to stop a reader that searches a long file or waits on a
  // stream: the open then fails without a message of its own.
  const std::atomic<bool>* cancel = nullptr;
};

// Opens the grid file at path with the first reader that takes it. Empty when none did or the file
// is damaged; told is then true when a message said why.
std::unique_ptr<GridRowSource> OpenGridRows(const std::string& path, const MessageSink& sink,
                                            const OpenGridOptions& options, bool& told);

}  // namespace crustdens
