// The viridis colour scale as 256 8-bit RGB entries, dark blue-violet (0) to yellow (255).
#pragma once

#include <array>
#include <cstdint>

namespace crustdens {

struct Rgb8 {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
};

inline constexpr int kViridisSize = 256;

const std::array<Rgb8, kViridisSize>& ViridisTable();

}  // namespace crustdens
