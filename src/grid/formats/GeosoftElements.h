// The element types of Geosoft binary grids, told by the header's element size (ES, without the
// 1024 that marks compression) and sign flag (SF: 0 unsigned, 1 signed, 2 floating point, 3 colour),
// and each type's dummy (blank) value: the largest value of an unsigned type, the lowest values up
// to the dummy of a signed one (-127, -32767, -2147483647, the one below included), -1e32 for
// floating point.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace crustdens {

enum class GeosoftType { U8, S8, U16, S16, U32, S32, F32, F64 };

struct GeosoftElement {
  GeosoftType type;
  unsigned bytes;
  const char* name;
};

// The element type of an element size and sign flag the format defines; none otherwise (an 8-byte
// integer, a 1- or 2-byte float, a colour grid).
inline std::optional<GeosoftElement> GeosoftElementOf(std::int32_t size, std::int32_t sign) {
  switch (size * 10 + sign) {
    case 10:
      return GeosoftElement{GeosoftType::U8, 1, "unsigned 1-byte integers"};
    case 11:
      return GeosoftElement{GeosoftType::S8, 1, "signed 1-byte integers"};
    case 20:
      return GeosoftElement{GeosoftType::U16, 2, "unsigned 2-byte integers"};
    case 21:
      return GeosoftElement{GeosoftType::S16, 2, "signed 2-byte integers"};
    case 40:
      return GeosoftElement{GeosoftType::U32, 4, "unsigned 4-byte integers"};
    case 41:
      return GeosoftElement{GeosoftType::S32, 4, "signed 4-byte integers"};
    case 42:
      return GeosoftElement{GeosoftType::F32, 4, "4-byte floats"};
    case 82:
      return GeosoftElement{GeosoftType::F64, 8, "8-byte floats"};
    default:
      return std::nullopt;
  }
}

// Whether a stored value of type T is the dummy.
template <class T>
constexpr bool GeosoftDummy(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    return value == static_cast<T>(-1e32);
  } else if constexpr (std::is_unsigned_v<T>) {
    return value == std::numeric_limits<T>::max();
  } else {
    return value <= std::numeric_limits<T>::min() + 1;
  }
}

// The lowest and highest stored integers of type T that are not the dummy.
template <class T>
constexpr T GeosoftLowestValue() {
  return std::is_unsigned_v<T> ? T{0} : static_cast<T>(std::numeric_limits<T>::min() + 2);
}
template <class T>
constexpr T GeosoftHighestValue() {
  return std::is_unsigned_v<T> ? static_cast<T>(std::numeric_limits<T>::max() - 1)
                               : std::numeric_limits<T>::max();
}

}  // namespace crustdens
