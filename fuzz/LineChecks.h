// Literal models of the input-line rules, slow and obvious on purpose, against which the fast
// normalisation, the record parsers and the number conversion are checked on arbitrary text.
#pragma once

#include <string>
#include <string_view>

namespace crustdens::fuzz {

// The five normalisation steps done one after another on the whole text.
std::string NormaliseLineLiteral(std::string_view text, char decimalSeparator);

// Optional sign, digits with the decimal separator (at least one digit), optional exponent.
bool IsNumberText(std::string_view text, char decimalSeparator);

// Runs normalisation, both parsers and the number conversion on one line under the given
// decimal separator; returns what disagrees with the literal models, or the empty text.
std::string CheckInputLine(std::string_view text, char decimalSeparator);

// Reads the text as a file through LineReader (a small buffer and line limit, so that lines are
// cut across refills), long lines read past and long lines ending the file, and compares the
// lines with a literal split; what disagrees, or the empty text.
std::string CheckLineReader(std::string_view text);

}  // namespace crustdens::fuzz
