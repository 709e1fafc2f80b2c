// netCDF-4 grids written by the netCDF library itself in chosen chunks: z(lat, lon) of floats over
// the globe, the latitudes from the south, or z(time, lat, lon) with one step of an unlimited time
// whose chunks span several steps. Chunks never written read as the fill value and take no room,
// so a file of huge chunks stays small.
#pragma once

#include <netcdf.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace crustdens::test {

struct ChunkedNetcdf {
  std::size_t nx = 0, ny = 0;
  // The chunk sizes of z, one per dimension (time first where there is a time).
  std::vector<std::size_t> chunks;
  bool time = false;
  // The value of column c, row r (from the south); none: no value written.
  std::function<float(std::size_t c, std::size_t r)> value = {};
};

// False on any netCDF failure.
inline bool WriteChunkedNetcdf(const std::string& path, const ChunkedNetcdf& spec) {
  int id = -1, status = nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id);
  const auto ok = [&status](int s) { return (status = status != NC_NOERR ? status : s) == NC_NOERR; };
  int dims[3] = {-1, -1, -1}, lat = -1, lon = -1, time = -1, z = -1;
  const int grid = spec.time ? 1 : 0;
  if (spec.time) ok(nc_def_dim(id, "time", NC_UNLIMITED, &dims[0]));
  ok(nc_def_dim(id, "lat", spec.ny, &dims[grid]));
  ok(nc_def_dim(id, "lon", spec.nx, &dims[grid + 1]));
  if (spec.time) ok(nc_def_var(id, "time", NC_DOUBLE, 1, &dims[0], &time));
  ok(nc_def_var(id, "lat", NC_DOUBLE, 1, &dims[grid], &lat));
  ok(nc_def_var(id, "lon", NC_DOUBLE, 1, &dims[grid + 1], &lon));
  ok(nc_put_att_text(id, lat, "units", 13, "degrees_north"));
  ok(nc_put_att_text(id, lon, "units", 12, "degrees_east"));
  ok(nc_def_var(id, "z", NC_FLOAT, grid + 2, dims, &z));
  ok(nc_def_var_chunking(id, z, NC_CHUNKED, spec.chunks.data()));
  ok(nc_def_var_deflate(id, z, 0, 1, 1));
  ok(nc_enddef(id));
  std::vector<double> lats(spec.ny), lons(spec.nx);
  for (std::size_t r = 0; r < spec.ny; ++r)
    lats[r] = -90.0 + (static_cast<double>(r) + 0.5) * 180.0 / spec.ny;
  for (std::size_t c = 0; c < spec.nx; ++c)
    lons[c] = -180.0 + (static_cast<double>(c) + 0.5) * 360.0 / spec.nx;
  ok(nc_put_var_double(id, lat, lats.data()));
  ok(nc_put_var_double(id, lon, lons.data()));
  if (spec.time) {
    const std::size_t first = 0;
    const double step = 0.0;
    ok(nc_put_var1_double(id, time, &first, &step));
  }
  if (spec.value) {
    // A column at a time, as the chunks of one column lie.
    std::vector<float> column(spec.ny);
    for (std::size_t c = 0; c < spec.nx && status == NC_NOERR; ++c) {
      for (std::size_t r = 0; r < spec.ny; ++r) column[r] = spec.value(c, r);
      const std::size_t start[3] = {0, 0, c}, count[3] = {1, spec.ny, 1};
      ok(nc_put_vara_float(id, z, start + 1 - grid, count + 1 - grid, column.data()));
    }
  }
  if (id >= 0) ok(nc_close(id));
  return status == NC_NOERR;
}

}  // namespace crustdens::test
