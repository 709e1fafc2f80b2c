// The checks every reader runs on a grid's header before any row is read, and the wording of a
// header that cannot describe a grid.
#pragma once

#include <string>
#include <string_view>

#include "base/MessageSink.h"
#include "grid/GridHeader.h"

namespace crustdens {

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

}  // namespace crustdens
