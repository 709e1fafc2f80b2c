// The fixed order of the readers: the project's own formats first, then GDAL, with the message
// for a file that cannot be opened at all or a GDAL-only grid that comes through a pipe.
#include "grid/formats/OpenGrid.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "base/FileDescriptor.h"
#include "base/Messages.h"
#include "base/VariablePath.h"
#include "grid/formats/FormatReaders.h"
#include "grid/source/GridFile.h"
#include "grid/source/ReaderOutcome.h"

namespace crustdens {

namespace {
std::unique_ptr<GridRowSource> OpenWith(const std::string& path, const MessageSink& telling,
                                        const OpenGridOptions& options);
}  // namespace

std::unique_ptr<GridRowSource> OpenGridRows(const std::string& path, const MessageSink& sink,
                                            const OpenGridOptions& options, bool& told) {
  // The sources keep the sink for their later messages, so it owns what it refers to.
  const auto spoke = std::make_shared<bool>(false);
  const MessageSink telling = [sink, spoke](std::string_view text) {
    *spoke = true;
    Notify(sink, text);
  };
  std::unique_ptr<GridRowSource> source = OpenWith(path, telling, options);
  told = *spoke;
  return source;
}

namespace {

// The formats GDAL reads whose signature the first bytes show: named when such a grid comes
// through a pipe, which GDAL cannot read.
const char* FileOnlyFormat(GridFile& file) {
  char start[8] = {};
  const std::size_t got = file.ReadAt(0, start, sizeof start);
  const std::string_view bytes(start, got);
  if (bytes.starts_with(std::string_view("CDF\x01", 4)) ||
      bytes.starts_with(std::string_view("CDF\x02", 4)) ||
      bytes.starts_with(std::string_view("CDF\x05", 4)) || bytes.starts_with("\x89HDF\r\n\x1a\n")) {
    return "netCDF";
  }
  if (bytes.starts_with(std::string_view("II*\0", 4)) || bytes.starts_with(std::string_view("MM\0*", 4)) ||
      bytes.starts_with(std::string_view("II+\0", 4)) || bytes.starts_with(std::string_view("MM\0+", 4))) {
    return "GeoTIFF";
  }
  return nullptr;
}

// A variable of a netCDF file, which GDAL reads: the file must be there, a file rather than a pipe.
std::unique_ptr<GridRowSource> OpenVariable(const std::string& path, const VariablePath& variable,
                                            const MessageSink& telling, const OpenGridOptions& options) {
  if (!variable.file.starts_with("/vsi")) {
    struct stat info {};
    if (::stat(variable.file.c_str(), &info) != 0) {
      Notify(telling,
             fmt::format("{}{}: {}", messages::kErrorOpeningFile, variable.file, std::strerror(errno)));
      return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
      Notify(telling,
             fmt::format("Grid {} names the variable {} of {}, which is not a file: a netCDF variable is "
                         "read from a file only",
                         path, variable.variable, variable.file));
      return nullptr;
    }
  }
  ReaderOutcome outcome = OpenGdalRows(path, telling, options.netcdfDirect);
  return outcome.kind == ReaderOutcome::Kind::Took ? std::move(outcome.source) : nullptr;
}

std::unique_ptr<GridRowSource> OpenWith(const std::string& path, const MessageSink& telling,
                                        const OpenGridOptions& options) {
  const bool gdalVirtual = path.starts_with("/vsi");
  const bool gdal = options.tryGdal && options.onlyFormat == kFormatNone;
  if (const std::optional<VariablePath> variable = SplitVariablePath(path))
    return gdal ? OpenVariable(path, *variable, telling, options) : nullptr;
  // GDAL reads its standard input (/vsistdin/, also inside another virtual path) in reads that
  // nothing stops, from its first look at the path on: a pipe that sends nothing is waited for
  // here, where a cancel ends the wait.
  if (gdalVirtual && path.find("/vsistdin") != std::string::npos &&
      !WaitUntilReadable(STDIN_FILENO, options.cancel))
    return nullptr;
  auto file = std::make_unique<GridFile>();
  file->SetCancel(options.cancel);
  switch (file->Open(path)) {
    case GridFile::OpenResult::Folder:
      Notify(telling, fmt::format("Grid file {} is a folder, not a grid file", path));
      return nullptr;
    case GridFile::OpenResult::Missing:
      // GDAL's virtual file paths (/vsigzip/, /vsizip/, ...) name no file of the system.
      if (gdalVirtual && gdal) break;
      Notify(telling, file->OpenError() != 0 ? fmt::format("{}{}: {}", messages::kErrorOpeningFile, path,
                                                           std::strerror(file->OpenError()))
                                             : messages::kErrorOpeningFile + path);
      return nullptr;
    case GridFile::OpenResult::Opened:
      for (const NativeReader& reader : kNativeReaders) {
        if (options.onlyFormat != kFormatNone && reader.format != options.onlyFormat) continue;
        ReaderOutcome outcome = reader.open(file, telling);
        if (outcome.kind == ReaderOutcome::Kind::Took) return std::move(outcome.source);
        if (outcome.kind == ReaderOutcome::Kind::Failed || file->Cancelled()) return nullptr;
        file->Rewind();
      }
      // GDAL opens files by their path: a pipe read once cannot be handed to it, a virtual path
      // can.
      if (file->IsStream() && !gdalVirtual) {
        if (const char* format = FileOnlyFormat(*file)) {
          Notify(telling, fmt::format("Grid file {} holds a {} grid, which is read from a file only, not "
                                      "from a pipe: save it to a file and give that",
                                      path, format));
        }
        return nullptr;
      }
      break;
  }
  if (!gdal) return nullptr;
  file.reset();
  ReaderOutcome outcome = OpenGdalRows(path, telling, options.netcdfDirect);
  return outcome.kind == ReaderOutcome::Kind::Took ? std::move(outcome.source) : nullptr;
}

}  // namespace

std::string UnknownGridFormat(const std::string& path) {
  return fmt::format(
      "{} {}. Read are Surfer 7, Surfer 6 binary, Surfer ASCII, ESRI ASCII and Geosoft binary grids, and "
      "through "
      "GDAL netCDF, GMT grids, GeoTIFF and the other rasters GDAL opens; write the grid in one of them, e.g. "
      "gdal_translate -of GS7BG {} grid.grd",
      messages::kGridNotRecognised, path, path);
}

}  // namespace crustdens
