// The chosen columns of the output file (see OutputColumns.h). Widths follow the default line's;
// a name wider than its numbers widens its column.
#include "density/OutputColumns.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <iterator>

#include "density/CellMass.h"

namespace crustdens {

namespace {

// The header and the value lines both take their widths from here, so names and numbers stay
// aligned. These are minimum widths: a longer value is printed whole and pushes the rest of its
// line to the right.
int Width(OutputColumn column) {
  switch (column) {
    case OutputColumn::Lon:
    case OutputColumn::Lat:
      return 15;
    case OutputColumn::BottomOfWater:
      // As wide as its name.
      return 15;
    case OutputColumn::Density:
      return 12;
    case OutputColumn::Volume:
    case OutputColumn::Mass:
    case OutputColumn::Load:
      break;
  }
  // Nine decimals in scientific notation take 15 characters, as in 1.234567890e+13, and a minus
  // sign makes 16.
  return 16;
}

double ValueOf(OutputColumn column, const CellLineValues& v) {
  switch (column) {
    case OutputColumn::Lon:
      return v.lon;
    case OutputColumn::Lat:
      return v.lat;
    case OutputColumn::BottomOfWater:
      return v.bottomOfWater;
    case OutputColumn::Density:
      return v.density;
    case OutputColumn::Volume:
      return v.volume;
    case OutputColumn::Mass:
      return v.mass;
    case OutputColumn::Load:
      // Load leaves the switch for the final return, so that every path returns a value without a
      // default label that would hide a forgotten enumerator from compiler warnings.
      break;
  }
  return v.load;
}

}  // namespace

CellLineValues ColumnValues(const BoundaryRecord& boundary, const CellResult& result, const CellGrid& cells) {
  CellLineValues values;
  values.lon = boundary.lon;
  values.lat = boundary.lat;
  // The top of the ice layer is the bottom of the water above it.
  values.bottomOfWater = boundary.bound[kIce];
  values.density = result.density;
  values.volume = result.volume;
  values.mass = CellMass(result);
  // The load is derived from the mass just stored, so the mass must be set first.
  values.load = CellLoad(values.mass, cells, boundary.lat);
  return values;
}

std::variant<std::vector<OutputColumn>, std::string> ParseOutputColumns(std::string_view list) {
  const std::string known = fmt::format("{}", fmt::join(kOutputColumnNames, ","));
  if (list.empty()) return fmt::format("an empty list names no column (known: {})", known);
  std::vector<OutputColumn> columns;
  std::size_t pos = 0;
  // With <= a trailing comma still yields a last, empty name: "lon," has size 4, pos becomes 4,
  // and the empty name is refused as unknown. For "lon" pos also becomes 4, past size 3, and the
  // loop ends.
  while (pos <= list.size()) {
    std::size_t end = list.find(',', pos);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view name = list.substr(pos, end - pos);
    // The match is exact, so a space after a comma or a capital letter makes a name unknown.
    const auto at = std::find(kOutputColumnNames.begin(), kOutputColumnNames.end(), name);
    if (at == kOutputColumnNames.end()) return fmt::format("unknown column '{}' (known: {})", name, known);
    // The position in the name table is the enumerator's value, so the table and the enum must
    // keep the same order.
    const auto column = static_cast<OutputColumn>(at - kOutputColumnNames.begin());
    if (std::find(columns.begin(), columns.end(), column) != columns.end())
      return fmt::format("column '{}' named twice", name);
    columns.push_back(column);
    pos = end + 1;
  }
  return columns;
}

std::string ColumnsHeader(const std::vector<OutputColumn>& columns) {
  std::string header;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) header += ' ';
    // Text is left-aligned by default, unlike numbers, hence the explicit '>'.
    fmt::format_to(std::back_inserter(header), "{:>{}}",
                   kOutputColumnNames[static_cast<std::size_t>(columns[i])], Width(columns[i]));
  }
  header += '\n';
  return header;
}

void AppendColumnsLine(std::string& out, const std::vector<OutputColumn>& columns,
                       const CellLineValues& values) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ' ';
    const double value = ValueOf(columns[i], values);
    const int width = Width(columns[i]);
    switch (columns[i]) {
      case OutputColumn::Lon:
      case OutputColumn::Lat:
        fmt::format_to(std::back_inserter(out), "{:{}.8f}", value, width);
        break;
      case OutputColumn::BottomOfWater:
      case OutputColumn::Density:
        fmt::format_to(std::back_inserter(out), "{:{}.3f}", value, width);
        break;
      // Volume, mass and load.
      default:
        fmt::format_to(std::back_inserter(out), "{:{}.9e}", value, width);
    }
  }
  out += '\n';
}

}  // namespace crustdens
