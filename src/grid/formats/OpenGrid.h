// Opening a grid file by its path: each reader in turn, then GDAL, with the options that narrow
// the choice or let a cancel stop the open.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/MessageSink.h"
#include "grid/FormatCode.h"
#include "grid/source/GridRowSource.h"

namespace crustdens {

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

// What is said of a file that no reader took and none said why: the formats read, and the GDAL
// command that converts a grid into one of them.
std::string UnknownGridFormat(const std::string& path);

}  // namespace crustdens
