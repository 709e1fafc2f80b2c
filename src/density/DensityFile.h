// A densities file read whole into records, for densities weighed over cells a run already
// computed: the lines a run would read as densities, the others (headers, short lines) skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "density/Records.h"

namespace crustdens {

struct DensityFile {
  std::vector<DensityRecord> records;
  std::uint64_t linesSkipped = 0;
};

// The records of the file in line order; empty with `error` set (the run's message for the file)
// when the file cannot be opened or read.
std::optional<DensityFile> ReadDensityFile(const std::string& path, char decimalSeparator,
                                           std::string& error);

}  // namespace crustdens
