// A densities file read whole into records, for densities weighed over cells a run already
// computed: the lines a run would read as densities, the others (headers, short lines) skipped.
#pragma once

#include <atomic>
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
// when the file cannot be opened or read, or when a set cancel flag ended the reading (also a
// wait for input that does not come).
std::optional<DensityFile> ReadDensityFile(const std::string& path, char decimalSeparator, std::string& error,
                                           const std::atomic<bool>* cancel = nullptr);

}  // namespace crustdens
