// The readers of the grid formats, one entry point each, and the order in which the formats this
// project reads itself are tried.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/MessageSink.h"
#include "grid/FormatCode.h"
#include "grid/source/GridFile.h"
#include "grid/source/ReaderOutcome.h"

namespace crustdens {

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

}  // namespace crustdens
