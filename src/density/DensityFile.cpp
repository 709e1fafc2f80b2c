// The densities file, parsed line by line as a run parses the densities of its line pairs.
#include "density/DensityFile.h"

#include <fmt/format.h>

#include <system_error>

#include "density/LineReader.h"
#include "density/RunEngine.h"

namespace crustdens {

// A file in which no line parses still succeeds, with empty records and every line counted in
// linesSkipped.
std::optional<DensityFile> ReadDensityFile(const std::string& path, char decimalSeparator, std::string& error,
                                           const std::atomic<bool>* cancel) {
  LineReader reader;
  reader.SetCancel(cancel);
  if (!reader.Open(path)) {
    error = fmt::format("{} \"{}\": {}", messages::kCannotOpenInput, path,
                        std::system_category().message(reader.Error()));
    return std::nullopt;
  }
  DensityFile file;
  std::string line;
  while (!reader.AtEnd()) {
    reader.ReadLine(line);
    DensityRecord record;
    // A cut line is counted as skipped without being parsed, since its text may stop in the middle
    // of a number.
    if (!reader.LineCut() &&
        ParseDensityLine(NormaliseLine(line, decimalSeparator), decimalSeparator, record)) {
      file.records.push_back(record);
    } else {
      ++file.linesSkipped;
    }
  }
  // Tested before the records are returned, so that a cancelled read never passes for a shorter
  // file; a flag set after the last line discards the records too.
  if (cancel && cancel->load()) {
    error = "cancelled";
    return std::nullopt;
  }
  // A read that fails partway drops the records already parsed. If both conditions hold, the
  // UTF-16 message wins.
  if (reader.Error() != 0 || reader.LooksUtf16()) {
    error = fmt::format(
        "{} \"{}\": {}", messages::kCannotReadInput, path,
        reader.LooksUtf16() ? messages::kUtf16Input : std::system_category().message(reader.Error()));
    return std::nullopt;
  }
  return file;
}

}  // namespace crustdens
