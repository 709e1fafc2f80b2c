// The file of the system that a GDAL virtual path reads ("/vsigzip/FILE.gz", "/vsizip/A.zip/x.tif",
// "/vsisubfile/0_100,FILE", chained as "/vsigzip//vsitar/A.tar/x.gz"), so that an output is never
// written over a file that an input reads through such a path.
#pragma once

#include <string>

namespace crustdens {

// The file that path reads (for a netCDF variable, NETCDF:"FILE":NAME or FILE?NAME, the file behind FILE):
// path itself when it is no virtual path of a handler that reads a file of the system (a plain path,
// /vsimem/, /vsicurl/, ...); for an archive, the archive. Where the archive's end cannot be told from
// existing files, the whole rest of the path.
std::string FileBehindVirtualPath(const std::string& path);

}  // namespace crustdens
