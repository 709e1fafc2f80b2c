// The columns of the output file chosen by name (`--columns lon,lat,density,volume,mass,load`),
// in the order given, under a header that names them. Without a choice the file keeps its four
// columns and header (OutputFile.h).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "density/RunTypes.h"

namespace crustdens {

// lon, lat: the cell centre (degrees); bottom_of_water: the model's height of it (m); density:
// g/cm3; volume: the counted volume (m3); mass: kg; load: kg/m2 over the cell's area on the sphere.
enum class OutputColumn { Lon, Lat, BottomOfWater, Density, Volume, Mass, Load };

inline constexpr std::array<std::string_view, 7> kOutputColumnNames = {
    "lon", "lat", "bottom_of_water", "density", "volume", "mass", "load"};

// A written cell's values for every column.
struct CellLineValues {
  double lon = 0.0, lat = 0.0, bottomOfWater = 0.0, density = 0.0, volume = 0.0, mass = 0.0, load = 0.0;
};

// The values of a written cell (its records as read and its result) on the run's cells.
CellLineValues ColumnValues(const BoundaryRecord& boundary, const CellResult& result, const CellGrid& cells);

// The columns of a comma list of names, or why the list is refused (an empty list or name, an
// unknown or repeated name).
std::variant<std::vector<OutputColumn>, std::string> ParseOutputColumns(std::string_view list);

// The header line naming the columns, each name right-aligned over its column.
std::string ColumnsHeader(const std::vector<OutputColumn>& columns);
// One line of the columns, with "." whatever the locale: longitude and latitude with 8 decimals
// (15 characters), the bottom of the water and the density with 3 (12), volume, mass and load in
// scientific notation with 10 significant digits (16).
void AppendColumnsLine(std::string& out, const std::vector<OutputColumn>& columns,
                       const CellLineValues& values);

}  // namespace crustdens
