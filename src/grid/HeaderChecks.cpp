// The header checks shared by every reader, with one wording for a header that cannot describe a
// grid.
#include "grid/HeaderChecks.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace crustdens {

namespace {

// Counts beyond this are not a grid but a damaged or hostile header.
constexpr std::uint32_t kMaxNodesPerAxis = std::numeric_limits<std::int32_t>::max();
// 2^40 nodes (4 TiB of floats) is far beyond any grid there is.
constexpr double kMaxNodes = 1099511627776.0;

}  // namespace

std::string HeaderRejection(std::string_view path, std::string_view reason) {
  return fmt::format("Grid header of {} is not valid: {}", path, reason);
}

bool HeaderIsSound(const GridHeader& h, std::string_view path, GeometryFrom source, const MessageSink& sink) {
  auto reject = [&](std::string_view reason) {
    Notify(sink, HeaderRejection(path, reason));
    return false;
  };
  if (h.nx < 2 || h.ny < 2) return reject("fewer than 2 nodes along an axis");
  if (h.nx > kMaxNodesPerAxis || h.ny > kMaxNodesPerAxis ||
      static_cast<double>(h.nx) * static_cast<double>(h.ny) > kMaxNodes) {
    return reject("node counts out of range");
  }
  double spacingX = h.dx;
  double spacingY = h.dy;
  if (source == GeometryFrom::Limits) {
    if (!std::isfinite(h.xmin) || !std::isfinite(h.xmax) || !std::isfinite(h.ymin) ||
        !std::isfinite(h.ymax)) {
      return reject("limits are not finite numbers");
    }
    spacingX = (h.xmax - h.xmin) / static_cast<double>(h.nx - 1u);
    spacingY = (h.ymax - h.ymin) / static_cast<double>(h.ny - 1u);
  } else if (!std::isfinite(h.xmin) || !std::isfinite(h.ymin)) {
    return reject("origin is not a finite number");
  }
  if (!std::isfinite(spacingX) || !std::isfinite(spacingY) || !(spacingX > 0.0) || !(spacingY > 0.0)) {
    return reject("node spacing is not a finite positive number");
  }
  if (source == GeometryFrom::Spacing && (!std::isfinite(h.xmin + static_cast<double>(h.nx - 1u) * h.dx) ||
                                          !std::isfinite(h.ymin + static_cast<double>(h.ny - 1u) * h.dy))) {
    return reject("limits are not finite numbers");
  }
  return true;
}

bool RowsWithinThePoles(const GridHeader& h, std::string_view path, const MessageSink& sink) {
  // A pole may be a node, or the edge of a row's squares half a spacing beyond the last node.
  if (h.ymin < -90.0 - 0.5 * h.dy || h.ymax > 90.0 + 0.5 * h.dy) {
    Notify(sink, HeaderRejection(
                     path, fmt::format("rows lie beyond the poles (latitudes {} to {})", h.ymin, h.ymax)));
    return false;
  }
  return true;
}

}  // namespace crustdens
