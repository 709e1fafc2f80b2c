// The grid checks: result codes, geometry, the memory taken and every node of a grid said to be
// loaded (file handles are checked by the harness once the grid is gone).
#include "GridChecks.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "base/Messages.h"

namespace crustdens::fuzz {

namespace {

constexpr std::uint32_t kFreshPattern = 0xFFFFFFFFu;

// Whether a reader could store the fresh pattern from this input: as four 0xFF bytes of a float,
// or as a double NaN whose conversion to float keeps a sign and payload of all ones (a Surfer 7
// node such as 0xFFF7FFFFFFC00000 does).
bool HoldsFreshPattern(std::span<const std::uint8_t> input) {
  const std::uint8_t pattern[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (std::search(input.begin(), input.end(), std::begin(pattern), std::end(pattern)) != input.end()) {
    return true;
  }
  for (std::size_t at = 0; at + sizeof(double) <= input.size(); ++at) {
    double node = 0.0;
    std::memcpy(&node, input.data() + at, sizeof node);
    if (!std::isnan(node)) continue;
    const float stored = static_cast<float>(node);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &stored, sizeof bits);
    if (bits == kFreshPattern) return true;
  }
  return false;
}

// Equal up to rounding: relative to the axis's magnitude, plus one subnormal step per node for
// spacings so small that they have lost their relative precision.
bool Near(double a, double b, double scale, std::uint32_t n) {
  const double tolerance =
      1e-9 * scale + 2.0 * (static_cast<double>(n) + 1.0) * std::numeric_limits<double>::denorm_min();
  return std::fabs(a - b) <= tolerance;
}

std::string CheckAxis(const char* axis, std::uint32_t n, double lo, double hi, double range, double step) {
  if (n < 2) return fmt::format("{} node count {} below 2", axis, n);
  if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(range) || !std::isfinite(step)) {
    return fmt::format("{} geometry not finite: min {} max {} range {} spacing {}", axis, lo, hi, range,
                       step);
  }
  if (!(step > 0.0)) return fmt::format("{} spacing {} not positive", axis, step);
  const double scale = std::max({std::fabs(lo), std::fabs(hi), std::fabs(range)});
  const double span = static_cast<double>(n - 1u) * step;
  if (!Near(lo + span, hi, scale, n) || !Near(hi - lo, range, scale, n)) {
    return fmt::format("{} geometry inconsistent: min {} max {} range {} spacing {} count {}", axis, lo, hi,
                       range, step, n);
  }
  return {};
}

// A grid held in memory: geometry, storage and every node.
std::string CheckNodes(const GridImport& grid, std::span<const std::uint8_t> input, double memoryCap) {
  if (std::string p = CheckAxis("x", grid.nx, grid.xmin, grid.xmax, grid.xrange, grid.dx); !p.empty())
    return p;
  if (std::string p = CheckAxis("y", grid.ny, grid.ymin, grid.ymax, grid.yrange, grid.dy); !p.empty())
    return p;
  if (static_cast<double>(grid.NodeCount()) * 4.0 > memoryCap) {
    return fmt::format("{} x {} nodes held although only {} bytes were available", grid.nx, grid.ny,
                       memoryCap);
  }
  if (!grid.data || grid.data.rows != grid.ny) return "node storage missing or not of ny rows";
  const bool detectUnwritten = FreshNodesAreMarked() && !HoldsFreshPattern(input);
  std::size_t blank = 0;
  for (std::uint32_t ix = 0; ix < grid.nx; ++ix) {
    for (std::uint32_t iy = 0; iy < grid.ny; ++iy) {
      const float v = grid.Node(ix, iy);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &v, sizeof bits);
      if (detectUnwritten && bits == kFreshPattern) {
        return fmt::format("node ({}, {}) of a {} x {} grid was never written", ix, iy, grid.nx, grid.ny);
      }
      if (IsBlankNode(v)) ++blank;
    }
  }
  if (grid.blankCount > blank) {
    return fmt::format("blankCount {} exceeds the {} blank nodes held", grid.blankCount, blank);
  }
  return {};
}

// A grid a reader took: in memory and complete.
std::string CheckTaken(const GridImport& grid, std::span<const std::uint8_t> input, double memoryCap) {
  const std::int32_t f = grid.formatCode;
  if (f < kFormatSurfer7 || f == kFormatNone || f > kFormatGdal) {
    return fmt::format("taken with format code {}", f);
  }
  if (!grid.inMemory) return "taken, but not in memory";
  return CheckNodes(grid, input, memoryCap);
}

}  // namespace

bool BuiltWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

double NodeMemoryCap(std::size_t inputSize) { return 65536.0 + 16.0 * static_cast<double>(inputSize); }

bool FreshNodesAreMarked() {
  static const bool marked = [] {
    constexpr std::size_t kBytes = 1024;
    void* raw = ::operator new[](kBytes);
    const volatile unsigned char* bytes = static_cast<const volatile unsigned char*>(raw);
    bool all = true;
    for (std::size_t i = 0; i < kBytes; ++i) all = all && bytes[i] == 0xFF;
    ::operator delete[](raw);
    return all;
  }();
  return marked;
}

std::string CheckAfterLoad(const GridImport& grid, bool loaded, const MessageLog& /*messages*/,
                           std::span<const std::uint8_t> input, double memoryCap) {
  if (!loaded) {
    if (grid.formatCode != kFormatNone)
      return fmt::format("failed load left format code {}", grid.formatCode);
    if (grid.inMemory) return "failed load left nodes in memory";
    return {};
  }
  return CheckTaken(grid, input, memoryCap);
}

std::string CheckAfterRead(const GridImport& grid, int result, std::int32_t expectedFormat,
                           const MessageLog& messages, std::span<const std::uint8_t> input,
                           double memoryCap) {
  switch (result) {
    case kReaderTook:
      if (grid.formatCode != expectedFormat) {
        return fmt::format("reader for format {} took the file as format {}", expectedFormat,
                           grid.formatCode);
      }
      return CheckTaken(grid, input, memoryCap);
    case kReaderFailed:
      if (messages.texts.empty()) return "reader failed without a message";
      [[fallthrough]];
    case kReaderDeclined:
      if (grid.inMemory) return fmt::format("reader returned {} with nodes in memory", result);
      return {};
    default:
      return fmt::format("reader returned {}", result);
  }
}

int LowestFreeDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

}  // namespace crustdens::fuzz
