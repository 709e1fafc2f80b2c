// Text-to-number conversion for input lines and grid headers: optional sign, digits with the
// given decimal separator, optional exponent; any other text is rejected.
#pragma once

#include <string_view>

namespace crustdens {

// True when the whole of text is one finite number in that notation; value receives it.
bool ParseNumber(std::string_view text, char decimalSeparator, double& value);

}  // namespace crustdens
