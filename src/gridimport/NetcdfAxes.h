// Which way round a netCDF variable holds its axes. GDAL takes a variable's last dimension as the
// columns and the one before as the rows, whatever they are: a grid stored as z(lon, lat) comes
// out with latitude along the rows and longitude down the columns. The coordinate variables say
// what each dimension is (CF: units degrees_east / degrees_north, standard_name longitude /
// latitude, axis X / Y), and GDAL's multidimensional view of the file reads them.
#pragma once

#include <string>

namespace crustdens {

// Whether variable, a grid of the netCDF file GDAL opens from path, holds longitude in its
// second-last dimension or latitude in its last, so that GDAL's rows and columns are swapped.
// False when the axes cannot be told (no such variable, no coordinate variables).
bool NetcdfAxesSwapped(const std::string& path, const std::string& variable);

}  // namespace crustdens
