// Reads a run's output file back into map cells, a line at a time.
#include "map/RunOutputCells.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "density/LineReader.h"
#include "output/WrittenCells.h"

namespace crustdens {
namespace {

constexpr int kOutputFields = 4;  // lon, lat, bot_water, density

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Exactly four numbers separated by blanks.
bool ParseOutputLine(std::string_view line, std::array<double, kOutputFields>& values) {
  int count = 0;
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size()) break;
    std::size_t end = pos;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    if (count == kOutputFields) return false;
    const char* first = line.data() + pos;
    const char* last = line.data() + end;
    const auto [ptr, ec] = std::from_chars(first, last, values[count]);
    if (ec != std::errc() || ptr != last) return false;
    ++count;
    pos = end;
  }
  return count == kOutputFields;
}

bool IsBlankLine(std::string_view line) {
  for (char c : line) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

}  // namespace

// Line by line: a file of any size, or a device that never ends a line, costs one line of memory.
bool ReadRunOutputCells(const std::string& path, std::vector<MapCell>& cells, std::string& errorMessage,
                        std::uint64_t* offGlobe, CellGrid grid) {
  LineReader in;
  in.StopAtLongLine();
  if (!in.Open(path)) {
    errorMessage = fmt::format("Cannot open output data file {}: {}", path, std::strerror(in.Error()));
    return false;
  }
  std::array<double, kOutputFields> values{};
  WrittenCells kept(grid);
  std::string line;
  for (std::uint64_t lineNumber = 1; !in.AtEnd(); ++lineNumber) {
    in.ReadLine(line);
    if (in.LineCut()) {
      errorMessage = fmt::format("{} line {}: longer than any line of a run's output", path, lineNumber);
      return false;
    }
    if (IsBlankLine(line)) continue;
    if (!ParseOutputLine(line, values)) {
      if (lineNumber == 1) continue;  // the header
      errorMessage = fmt::format("{} line {}: not a line of a run's output", path, lineNumber);
      return false;
    }
    kept.Add(values[0], values[1], values[3]);
  }
  if (in.Error() != 0) {
    errorMessage = fmt::format("Cannot read output data file {}: {}", path, std::strerror(in.Error()));
    return false;
  }
  kept.ForEach([&](const WrittenCell& c) { cells.push_back(MapCell{c.lon, c.lat, c.value}); });
  if (offGlobe) *offGlobe = kept.offGlobe();
  return true;
}

}  // namespace crustdens
