// The grid model: geometry completion, the memory policy, node storage and LoadGrid's fixed
// order of readers.
#include "gridimport/GridImport.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "gridimport/LargePages.h"
#include "gridimport/Messages.h"

namespace crustdens {

namespace {

// Counts beyond this are not a grid but a damaged or hostile header.
constexpr std::uint32_t kMaxNodesPerAxis = std::numeric_limits<std::int32_t>::max();
// 2^40 nodes (4 TiB of floats) is far beyond any machine this runs on.
constexpr double kMaxNodes = 1099511627776.0;

bool IsTextFormat(std::int32_t formatCode) {
  return formatCode == kFormatSurferAscii || formatCode == kFormatEsriAscii;
}

}  // namespace

// With fewer than two nodes both outputs keep their old values, which also avoids dividing by
// zero. For nodes 1, 2 and 3, n = 3, s = 6 and q = 14, so the variance is (42 - 36) / (2 * 3) = 1
// and the mean is 2.
void NodeStatistics::Finish(double& zmean, double& zstddev) const {
  if (n > 1.0) {
    // Rounding can take n*q - s*s a little below zero when all values are equal; a NaN node
    // still shows as NaN.
    const double variance = (n * q - s * s) / ((n - 1.0) * n);
    zstddev = std::sqrt(variance < 0.0 ? 0.0 : variance);
    zmean = s / n;
  }
}

TGridImport::TGridImport(MessageSink sink, MemoryProbe availableMemory)
    : sink_(std::move(sink)), availableMemory_(std::move(availableMemory)) {}

TGridImport::~TGridImport() {
  ReleaseNodes();
  CloseFile();
}

// The view in data points into the block that nodes_ owns, so both are cleared together; the
// geometry and formatCode stay as they are.
void TGridImport::ReleaseNodes() {
  nodes_.reset();
  data = {};
  inMemory = false;
}

// The handle goes back to -1, so a second call does nothing; LoadGrid relies on this when a reader
// has already closed the file.
void TGridImport::CloseFile() {
  if (fileHandle >= 0) {
    ::close(fileHandle);
    fileHandle = -1;
  }
}

// Needs nx and ny of at least 2: the counts are unsigned, so 0 - 1u would wrap, and a count of 1
// would divide by zero. A false result means only that the nodes were not allocated; the geometry
// is complete by then.
bool TGridImport::DeriveFromLimits() {
  xrange = xmax - xmin;
  dx = xrange / static_cast<double>(nx - 1u);
  yrange = ymax - ymin;
  dy = yrange / static_cast<double>(ny - 1u);
  zrange = zmax - zmin;
  return AllocateNodes();
}

bool TGridImport::DeriveFromSpacing() {
  xrange = static_cast<double>(nx - 1u) * dx;
  xmax = xmin + xrange;
  yrange = static_cast<double>(ny - 1u) * dy;
  ymax = ymin + yrange;
  zrange = zmax - zmin;
  return AllocateNodes();
}

// Set nx, ny and formatCode first: the counts give the size and the format picks the message.
bool TGridImport::AllocateNodes() {
  ReleaseNodes();
  // Multiplying as doubles keeps the product from wrapping: 65536 x 65536 nodes give 17179869184
  // bytes, where 32-bit arithmetic would give 0.
  const double needed = static_cast<double>(nx) * 4.0 * static_cast<double>(ny);
  const double available = availableMemory_ ? availableMemory_() : AvailablePhysicalMemory();
  if (available < needed) {
    // Only the binary readers have a file to fall back on.
    const bool noFile = formatCode == kFormatGdal || formatCode == kFormatArrays;
    Notify(IsTextFormat(formatCode) ? messages::kAsciiGridTooBig
           : noFile                 ? messages::kGdalGridTooBig
                                    : messages::kGridTooBig);
    return false;
  }
  nodes_ = AllocateLargePageArray<float>(NodeCount());
  if (!nodes_) {
    Notify(messages::kGridTooBig);
    return false;
  }
  // The stride is ny, so node (ix, iy) lies at ix * ny + iy.
  data = NodeColumns{nodes_.get(), ny};
  inMemory = true;
  return true;
}

bool TGridImport::HeaderIsSound(std::string_view path, GeometryFrom source) {
  auto reject = [&](std::string_view reason) {
    Notify(fmt::format("Grid header of {} is not valid: {}", path, reason));
    return false;
  };
  // Must come before the divisions by nx - 1u and ny - 1u below.
  if (nx < 2 || ny < 2) return reject("fewer than 2 nodes along an axis");
  if (nx > kMaxNodesPerAxis || ny > kMaxNodesPerAxis ||
      static_cast<double>(nx) * static_cast<double>(ny) > kMaxNodes) {
    return reject("node counts out of range");
  }
  double spacingX = dx;
  double spacingY = dy;
  if (source == GeometryFrom::Limits) {
    if (!std::isfinite(xmin) || !std::isfinite(xmax) || !std::isfinite(ymin) || !std::isfinite(ymax)) {
      return reject("limits are not finite numbers");
    }
    // Worked out in locals, leaving dx and dy untouched. Finite limits can still differ by more
    // than a double holds; the check below catches that infinity.
    spacingX = (xmax - xmin) / static_cast<double>(nx - 1u);
    spacingY = (ymax - ymin) / static_cast<double>(ny - 1u);
  } else if (!std::isfinite(xmin) || !std::isfinite(ymin)) {
    return reject("origin is not a finite number");
  }
  if (!std::isfinite(spacingX) || !std::isfinite(spacingY) || !(spacingX > 0.0) || !(spacingY > 0.0)) {
    return reject("node spacing is not a finite positive number");
  }
  // A finite spacing can still push the far limit to infinity, as 1e308 over 10 intervals does.
  if (source == GeometryFrom::Spacing && (!std::isfinite(xmin + static_cast<double>(nx - 1u) * dx) ||
                                          !std::isfinite(ymin + static_cast<double>(ny - 1u) * dy))) {
    return reject("limits are not finite numbers");
  }
  return true;
}

bool TGridImport::LoadGrid(const std::string& path) {
  ReleaseNodes();
  CloseFile();
  gdalDriver.clear();
  using Reader = int (TGridImport::*)(const std::string&);
  static constexpr Reader kReaders[] = {
      &TGridImport::ReadSurfer7Grid,     &TGridImport::ReadSurfer6BinaryGrid, &TGridImport::ReadGeosoftGrid,
      &TGridImport::ReadSurferAsciiGrid, &TGridImport::ReadEsriAsciiGrid,     &TGridImport::ReadGdalGrid,
  };
  for (Reader reader : kReaders) {
    if (reader == &TGridImport::ReadGdalGrid && !tryGdal) break;
    const int result = (this->*reader)(path);
    // The file is not closed here, because a grid too big for memory stays file-backed through its
    // open handle.
    if (result == kReaderTook) return true;
    if (result == kReaderFailed) break;
  }
  // A reader that failed may have left nodes, an open handle or its formatCode behind.
  ReleaseNodes();
  CloseFile();
  formatCode = kFormatNone;
  return false;
}

}  // namespace crustdens
