// Number conversion on top of fast_float, which takes a custom decimal point. fast_float
// already refuses digit grouping and stray text; this adds the leading "+" that users write and
// refuses the infinities and NaNs that fast_float would otherwise accept.
#include "base/NumberText.h"

#include <fast_float/fast_float.h>

#include <cmath>

namespace crustdens {

bool ParseNumber(std::string_view text, char decimalSeparator, double& value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') {
    ++first;
    if (first == last || *first == '-' || *first == '+') return false;
  }
  if (first == last) return false;
  const fast_float::parse_options options{fast_float::chars_format::general, decimalSeparator};
  double parsed = 0.0;
  const auto result = fast_float::from_chars_advanced(first, last, parsed, options);
  if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

}  // namespace crustdens
