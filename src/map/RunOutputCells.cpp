// Reads a run's output file back into map cells.
#include "map/RunOutputCells.h"

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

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

bool ReadRunOutputCells(const std::string& path, std::vector<MapCell>& cells, std::string& errorMessage,
                        std::uint64_t* offGlobe, CellGrid grid) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errorMessage = "Cannot open output data file " + path;
    return false;
  }
  // A global run's file is a few megabytes: read it whole and parse it in place.
  std::ostringstream whole;
  whole << in.rdbuf();
  if (in.bad()) {
    errorMessage = "Cannot read output data file " + path;
    return false;
  }
  const std::string text = std::move(whole).str();
  std::array<double, kOutputFields> values{};
  WrittenCells kept(grid);
  std::size_t begin = 0;
  for (long lineNumber = 1; begin < text.size(); ++lineNumber) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + begin, end - begin);
    begin = end + 1;
    if (IsBlankLine(line)) continue;
    if (!ParseOutputLine(line, values)) {
      if (lineNumber == 1) continue;  // the header
      errorMessage = path + " line " + std::to_string(lineNumber) + ": not a line of a run's output";
      return false;
    }
    kept.Add(values[0], values[1], values[3]);
  }
  kept.ForEach([&](const WrittenCell& c) { cells.push_back(MapCell{c.lon, c.lat, c.value}); });
  if (offGlobe) *offGlobe = kept.offGlobe();
  return true;
}

}  // namespace crustdens
