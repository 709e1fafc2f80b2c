// Which way round a netCDF variable holds its axes. GDAL takes a variable's last dimension as the
// columns and the one before as the rows, whatever they are: a grid stored as z(lon, lat) comes
// out with latitude along the rows and longitude down the columns. The coordinate variables say
// what each dimension is (CF: units degrees_east / degrees_north, standard_name longitude /
// latitude, axis X / Y), and GDAL's multidimensional view of the file reads them.
#pragma once

#include <gdal_priv.h>

#include <optional>
#include <string>
#include <utility>

namespace crustdens {

// How variable, a grid of the netCDF file GDAL opens from path, holds its axes.
struct NetcdfAxes {
  // Longitude in the second-last dimension or latitude in the last: GDAL's rows and columns are
  // swapped. False when the axes cannot be told (no such variable, no coordinate variables).
  bool swapped = false;
  // Where swapped: the variable as a raster with longitude along its rows and latitude down its
  // columns, read through GDAL's multidimensional API; null where GDAL cannot give that view.
  GDALDatasetUniquePtr latitudeFirst;
  // The raw values outside which the view's nodes are blank, as GDAL's netCDF rasters take them
  // from the variable's valid_range, or valid_min with valid_max; the view itself ignores them.
  std::optional<std::pair<double, double>> validRange;
};

NetcdfAxes ReadNetcdfAxes(const std::string& path, const std::string& variable);

}  // namespace crustdens
