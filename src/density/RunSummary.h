// The summary of a completed run under the names every front end gives it: the keys of
// `crustdens run --json` and the fields of Python's Result. One list, so that a key added here
// reaches both; the output path is each front end's own (the command line shows it as typed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "density/RunEngine.h"

namespace crustdens {

// A number that may be undefined (a density of no cell), a count, a number, a word, or names.
using SummaryValue =
    std::variant<std::optional<double>, std::uint64_t, double, std::string, std::vector<std::string>>;

struct SummaryField {
  const char* key;
  SummaryValue value;
};

// The summary of the report of a run made with these options, in a fixed order.
std::vector<SummaryField> RunSummary(const RunReport& report, const RunOptions& options);

// The keys of RunSummary, in its order.
std::vector<std::string> RunSummaryKeys();

}  // namespace crustdens
