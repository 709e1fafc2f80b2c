// Writes a global 15 arc-second relief grid in the GEBCO layout (86400 x 43200 nodes at the pixel
// centres, from latitude -90 + 7.5" up, 16-bit whole metres) as a classic netCDF file (64-bit
// offsets, an int16 "elevation" variable with lat and lon, as GDAL reads GEBCO's) or as a Geosoft
// 16-bit grid, a row at a time: the grid is never held. The relief is a fixed sum of waves over a
// sea floor, about a third of it above sea level.
//   bench-gebco-grid OUT.nc|OUT.grd [--per-degree N]   (N = 240: 15"; 60: 1')
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// Elevation of every node of a row from sines kept per column and per row.
class Relief {
 public:
  explicit Relief(int perDegree) : nx_(360 * perDegree), ny_(180 * perDegree), step_(1.0 / perDegree) {
    for (int k = 0; k < kWaves; ++k) {
      std::vector<double>& c = columns_[k];
      c.resize(nx_);
      for (int ix = 0; ix < nx_; ++ix) c[ix] = std::sin(kPi / 180.0 * (Lon(ix) * (k + 2) + 37.0 * k));
    }
  }
  int Nx() const { return nx_; }
  int Ny() const { return ny_; }
  double Lon(int ix) const { return -180.0 + (ix + 0.5) * step_; }
  double Lat(int iy) const { return -90.0 + (iy + 0.5) * step_; }

  void Row(int iy, std::int16_t* out) const {
    double rowWave[kWaves];
    for (int k = 0; k < kWaves; ++k) rowWave[k] = std::cos(kPi / 180.0 * (Lat(iy) * (k + 3) + 11.0 * k));
    for (int ix = 0; ix < nx_; ++ix) {
      double h = -1200.0;
      for (int k = 0; k < kWaves; ++k) h += 1900.0 / (k + 1) * columns_[k][ix] * rowWave[k];
      h += 40.0 * std::sin(ix * 0.37) * std::cos(iy * 0.29);  // roughness at the node scale
      out[ix] = static_cast<std::int16_t>(std::lround(h));
    }
  }

 private:
  static constexpr int kWaves = 5;
  int nx_, ny_;
  double step_;
  std::vector<double> columns_[kWaves];
};

bool Check(int status) {
  if (status != NC_NOERR) std::fprintf(stderr, "bench-gebco-grid: %s\n", nc_strerror(status));
  return status == NC_NOERR;
}

bool WriteNetcdf(const Relief& relief, const std::string& path) {
  int nc = 0, dims[2], lat = 0, lon = 0, z = 0;
  if (!Check(nc_create(path.c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &nc))) return false;
  Check(nc_def_dim(nc, "lat", relief.Ny(), &dims[0]));
  Check(nc_def_dim(nc, "lon", relief.Nx(), &dims[1]));
  Check(nc_def_var(nc, "lat", NC_DOUBLE, 1, &dims[0], &lat));
  Check(nc_def_var(nc, "lon", NC_DOUBLE, 1, &dims[1], &lon));
  Check(nc_put_att_text(nc, lat, "units", 13, "degrees_north"));
  Check(nc_put_att_text(nc, lon, "units", 12, "degrees_east"));
  Check(nc_def_var(nc, "elevation", NC_SHORT, 2, dims, &z));
  Check(nc_put_att_text(nc, z, "units", 1, "m"));
  if (!Check(nc_enddef(nc))) return false;
  std::vector<double> axis(relief.Nx());
  for (int i = 0; i < relief.Ny(); ++i) axis[i] = relief.Lat(i);
  Check(nc_put_var_double(nc, lat, axis.data()));
  for (int i = 0; i < relief.Nx(); ++i) axis[i] = relief.Lon(i);
  Check(nc_put_var_double(nc, lon, axis.data()));
  constexpr int kBand = 16;
  std::vector<std::int16_t> band(static_cast<std::size_t>(kBand) * relief.Nx());
  for (int iy = 0; iy < relief.Ny(); iy += kBand) {
    const int rows = std::min(kBand, relief.Ny() - iy);
    for (int r = 0; r < rows; ++r)
      relief.Row(iy + r, band.data() + static_cast<std::size_t>(r) * relief.Nx());
    const std::size_t start[2] = {static_cast<std::size_t>(iy), 0};
    const std::size_t count[2] = {static_cast<std::size_t>(rows), static_cast<std::size_t>(relief.Nx())};
    if (!Check(nc_put_vara_short(nc, z, start, count, band.data()))) return false;
  }
  return Check(nc_close(nc));
}

// Geosoft: the 512-byte header (ES SF NE NV KX, DE DV X0 Y0 ROT ZBASE ZMULT), then the rows from
// the south, little-endian.
bool WriteGeosoft(const Relief& relief, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  unsigned char header[512] = {};
  const std::int32_t ints[5] = {2, 1, relief.Nx(), relief.Ny(), 1};
  const double step = relief.Lon(1) - relief.Lon(0);
  const double doubles[7] = {step, step, relief.Lon(0), relief.Lat(0), 0.0, 0.0, 1.0};
  std::memcpy(header, ints, sizeof ints);
  std::memcpy(header + sizeof ints, doubles, sizeof doubles);
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  std::vector<std::int16_t> row(relief.Nx());
  for (int iy = 0; iy < relief.Ny() && ok; ++iy) {
    relief.Row(iy, row.data());
    ok = std::fwrite(row.data(), sizeof(std::int16_t), row.size(), f) == row.size();
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--per-degree") == 0)) {
    std::fprintf(stderr, "usage: bench-gebco-grid OUT.nc|OUT.grd [--per-degree N]\n");
    return 2;
  }
  const Relief relief(argc == 4 ? std::atoi(argv[3]) : 240);
  const std::string path = argv[1];
  const bool ok = path.ends_with(".nc") ? WriteNetcdf(relief, path) : WriteGeosoft(relief, path);
  return ok ? 0 : 1;
}
