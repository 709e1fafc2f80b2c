// The boundary heights at which one cell asks for the volume under the grid's surface, all
// answered in one walk over its squares: each triangle's geometry is placed once and weighed at
// every height.
#pragma once

#include <algorithm>
#include <array>

namespace crustdens {

// The most heights one cell asks at: the bottoms of the ice and of every layer under it, and the
// top of the ice.
inline constexpr int kMaxSurfaceLevels = 10;

struct SurfaceLevels {
  std::array<double, kMaxSurfaceLevels> b{};
  int count = 0;

  // Adds a height unless it is there already; false when there is no room.
  bool Add(double level) {
    if (std::find(b.begin(), b.begin() + count, level) != b.begin() + count) return true;
    if (count == kMaxSurfaceLevels) return false;
    b[static_cast<std::size_t>(count++)] = level;
    return true;
  }
  double Lowest() const { return *std::min_element(b.begin(), b.begin() + count); }
  bool operator==(const SurfaceLevels& other) const {
    return count == other.count && std::equal(b.begin(), b.begin() + count, other.b.begin());
  }
};

// The volume between each height of a SurfaceLevels and the grid's surface where it lies above.
using LevelVolumes = std::array<double, kMaxSurfaceLevels>;

}  // namespace crustdens
