// Format names of the readers.
#include "grid/GridFormatName.h"

namespace crustdens {

std::string GridFormatName(const GridHeader& grid) {
  switch (grid.formatCode) {
    case kFormatSurfer7:
      return "surfer7";
    case kFormatSurfer6:
      return "surfer6";
    case kFormatGeosoft:
      return "geosoft";
    case kFormatSurferAscii:
      return "surfer-ascii";
    case kFormatEsriAscii:
      return "esri-ascii";
    case kFormatGdal:
      // The one name built at run time: a gdalDriver of "netCDF" gives "gdal:netCDF".
      return "gdal:" + grid.gdalDriver;
    // kFormatNone and kFormatArrays end here, as does a code added to FormatCode without its own
    // case.
    default:
      return {};
  }
}

}  // namespace crustdens
