// Direct reading of a classic netCDF grid that GDAL has opened; see the header for when it applies.
#include "grid/formats/NetcdfClassicStrips.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/FileBytes.h"

namespace crustdens {

namespace {

// The format's type codes that are read directly, and GDAL's type for each.
GDALDataType GdalTypeOf(int type) {
  switch (type) {
    case 3:
      return GDT_Int16;
    case 4:
      return GDT_Int32;
    case 5:
      return GDT_Float32;
    case 6:
      return GDT_Float64;
    case 8:
      return GDT_UInt16;
    case 9:
      return GDT_UInt32;
    default:
      return GDT_Unknown;
  }
}

// Reads n bytes at offset; empty on success.
std::string ReadFully(int fd, std::uint64_t offset, std::size_t n, unsigned char* into) {
  std::size_t done = 0;
  if (const int failure = ReadAllAt(fd, offset, into, n, done); failure != 0) return std::strerror(failure);
  if (done < n) return fmt::format("the file ends at byte {}", offset + done);
  return {};
}

std::uint16_t Swapped(std::uint16_t v) { return __builtin_bswap16(v); }
std::uint32_t Swapped(std::uint32_t v) { return __builtin_bswap32(v); }
std::uint64_t Swapped(std::uint64_t v) { return __builtin_bswap64(v); }

// Big-endian values in place to the host's order.
template <class U>
void SwapBytes(unsigned char* bytes, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    for (std::size_t k = 0; k < count; ++k) {
      U v;
      std::memcpy(&v, bytes + k * sizeof(U), sizeof(U));
      v = Swapped(v);
      std::memcpy(bytes + k * sizeof(U), &v, sizeof(U));
    }
  }
}

// Value index of a one-dimensional coordinate variable, as a double; nullopt when unreadable.
std::optional<double> Coordinate(int fd, const ClassicNetcdfVariable& v, std::uint64_t index) {
  unsigned char b[8] = {};
  if (!ReadFully(fd, v.begin + index * static_cast<std::uint64_t>(v.typeBytes),
                 static_cast<std::size_t>(v.typeBytes), b)
           .empty()) {
    return std::nullopt;
  }
  std::uint64_t bits = 0;
  for (int i = 0; i < v.typeBytes; ++i) bits = bits << 8 | b[i];
  switch (v.type) {
    case 3:
      return static_cast<std::int16_t>(bits);
    case 4:
      return static_cast<std::int32_t>(bits);
    case 5:
      return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    case 6:
      return std::bit_cast<double>(bits);
    default:
      return std::nullopt;
  }
}

const ClassicNetcdfVariable* Find(const std::vector<ClassicNetcdfVariable>& variables,
                                  const std::string& name) {
  for (const ClassicNetcdfVariable& v : variables) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

// The first and last value of the coordinate variable of dimension name, which must have length n.
std::optional<std::pair<double, double>> Ends(int fd, const std::vector<ClassicNetcdfVariable>& variables,
                                              const std::string& name, std::uint64_t n) {
  const ClassicNetcdfVariable* v = Find(variables, name);
  if (!v || v->record || v->shape.size() != 1 || v->shape[0] != n) return std::nullopt;
  const std::optional<double> first = Coordinate(fd, *v, 0), last = Coordinate(fd, *v, n - 1);
  if (!first || !last) return std::nullopt;
  return std::pair{*first, *last};
}

// GDAL blanks the values outside a variable's valid range; the direct reading knows only the
// blank value, so a variable with a valid range is left to GDAL.
bool HasValidRange(const ClassicNetcdfVariable& v) {
  for (const std::string& name : v.attributes) {
    if (name == "valid_range" || name == "valid_min" || name == "valid_max") return true;
  }
  return false;
}

bool Near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

}  // namespace

std::optional<NetcdfClassicStrips> NetcdfClassicStrips::For(
    const std::string& path, const std::vector<ClassicNetcdfVariable>& variables, GDALDataset& dataset) {
  const GDALDriver* driver = dataset.GetDriver();
  if (!driver || std::string(driver->GetDescription()) != "netCDF" || dataset.GetRasterCount() < 1)
    return std::nullopt;
  GDALRasterBand& band = *dataset.GetRasterBand(1);
  const char* name = band.GetMetadataItem("NETCDF_VARNAME");
  double gt[6] = {};
  if (!name || dataset.GetGeoTransform(gt) != CE_None) return std::nullopt;
  const ClassicNetcdfVariable* grid = Find(variables, name);
  const std::uint64_t nx = static_cast<std::uint64_t>(dataset.GetRasterXSize());
  const std::uint64_t ny = static_cast<std::uint64_t>(dataset.GetRasterYSize());
  if (!grid || grid->record || grid->shape.size() != 2 || grid->shape[0] != ny || grid->shape[1] != nx ||
      GdalTypeOf(grid->type) != band.GetRasterDataType() || nx < 2 || ny < 2 || HasValidRange(*grid)) {
    return std::nullopt;
  }
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) return std::nullopt;
  const auto x = Ends(file.Get(), variables, grid->dimensions[1], nx);
  const auto y = Ends(file.Get(), variables, grid->dimensions[0], ny);
  if (!x || !y) return std::nullopt;
  // The centres of GDAL's first and last columns and rows; a hundredth of the spacing apart at most.
  const double x0 = gt[0] + 0.5 * gt[1], xn = gt[0] + (static_cast<double>(nx) - 0.5) * gt[1];
  const double y0 = gt[3] + 0.5 * gt[5], yn = gt[3] + (static_cast<double>(ny) - 0.5) * gt[5];
  const double xTolerance = 0.01 * std::fabs(gt[1]), yTolerance = 0.01 * std::fabs(gt[5]);
  if (!Near(x->first, x0, xTolerance) || !Near(x->second, xn, xTolerance)) return std::nullopt;
  bool reversed = false;
  if (Near(y->first, yn, yTolerance) && Near(y->second, y0, yTolerance)) {
    reversed = true;
  } else if (!Near(y->first, y0, yTolerance) || !Near(y->second, yn, yTolerance)) {
    return std::nullopt;
  }
  return NetcdfClassicStrips(std::move(file), grid->begin, static_cast<std::uint32_t>(nx),
                             static_cast<std::uint32_t>(ny), grid->typeBytes, reversed);
}

std::string NetcdfClassicStrips::Read(std::uint32_t first, std::uint32_t rows, unsigned char* bytes) const {
  const std::size_t rowBytes = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(width_);
  // GDAL's rows first .. first + rows - 1 are the file's rows fileFirst .. fileFirst + rows - 1,
  // in the opposite order when GDAL turned the rows around.
  const std::uint64_t fileFirst = reversed_ ? ny_ - first - rows : first;
  std::string error = ReadFully(file_.Get(), begin_ + fileFirst * rowBytes, rows * rowBytes, bytes);
  if (!error.empty()) return error;
  if (reversed_) {
    for (std::uint32_t r = 0; r < rows / 2; ++r)
      std::swap_ranges(bytes + r * rowBytes, bytes + (r + 1) * rowBytes, bytes + (rows - 1 - r) * rowBytes);
  }
  const std::size_t count = static_cast<std::size_t>(rows) * nx_;
  switch (width_) {
    case 2:
      SwapBytes<std::uint16_t>(bytes, count);
      break;
    case 4:
      SwapBytes<std::uint32_t>(bytes, count);
      break;
    default:
      SwapBytes<std::uint64_t>(bytes, count);
      break;
  }
  return {};
}

}  // namespace crustdens
