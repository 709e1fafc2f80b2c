// GridImport: one regular elevation grid held whole in memory as 32-bit float nodes, with its
// geometry, blank convention and statistics, filled from the rows of a grid file (GridRowSource.h).
// Runs stream their grids instead; a whole grid serves tools, tests and small grids built in code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/MessageSink.h"
#include "grid/FormatCode.h"
#include "grid/GridHeader.h"
#include "grid/HeaderChecks.h"
#include "grid/NodeColumns.h"
#include "grid/formats/OpenGrid.h"
#include "grid/kernels/LargePages.h"
#include "grid/source/GridRowSource.h"

namespace crustdens {

// Reader results of the one-reader entry points: 0 when the reader took the file and read it, 1
// when it declined the file, kReaderFailed when it recognised its format but found the file
// damaged or unsound (or could not open it), after its message.
inline constexpr int kReaderTook = 0;
inline constexpr int kReaderDeclined = 1;
inline constexpr int kReaderFailed = 2;

class GridImport : public GridHeader {
 public:
  explicit GridImport(MessageSink sink = {});
  GridImport(const GridImport&) = delete;
  GridImport& operator=(const GridImport&) = delete;

  // Loads the grid file at path; true when one of the readers took it and all its nodes are in
  // memory. False when no reader took it (formatCode is then 5), when the file was recognised but
  // is damaged or unsound, or when its nodes do not fit in memory.
  bool LoadGrid(const std::string& path);
  // Takes every row of an open source; false after the source's message when a row is missing.
  bool LoadRows(GridRowSource& source);

  // Completes the geometry (see GridHeader) and allocates the nodes, uninitialised.
  bool DeriveFromLimits();
  bool DeriveFromSpacing();
  bool AllocateNodes();

  // One reader alone on the file at path (the fuzzers' and tests' way in).
  int ReadSurfer7Grid(const std::string& path) { return ReadWith(kFormatSurfer7, path); }
  int ReadSurfer6BinaryGrid(const std::string& path) { return ReadWith(kFormatSurfer6, path); }
  int ReadGeosoftGrid(const std::string& path) { return ReadWith(kFormatGeosoft, path); }
  int ReadSurferAsciiGrid(const std::string& path) { return ReadWith(kFormatSurferAscii, path); }
  int ReadEsriAsciiGrid(const std::string& path) { return ReadWith(kFormatEsriAscii, path); }

  bool HeaderIsSound(std::string_view path, GeometryFrom source) const {
    return crustdens::HeaderIsSound(*this, path, source, sink_);
  }

  // The node at column ix, row iy.
  float Node(std::uint32_t ix, std::uint32_t iy) const { return data[ix][iy]; }

  void Notify(std::string_view text) const { crustdens::Notify(sink_, text); }
  const MessageSink& Sink() const { return sink_; }

  // Whether LoadGrid falls back on GDAL after the five readers of its own formats. The fuzzers
  // turn it off: they test this project's readers, not GDAL's format libraries.
  bool tryGdal = true;

  bool inMemory = false;
  NodeColumns data;

 private:
  int ReadWith(std::int32_t format, const std::string& path);
  int Load(const std::string& path, const OpenGridOptions& options);
  void ReleaseNodes();

  MessageSink sink_;
  LargePageArray<float> nodes_;
};

}  // namespace crustdens
