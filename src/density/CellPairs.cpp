// Pairing of the two input files, line by line.
#include "density/CellPairs.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace crustdens {

namespace {

// Fields of a normalised line: single spaces separate them.
std::size_t FieldCount(const std::string& normalised) {
  // One more than the spaces between fields, so "10 20 5" has two spaces and three fields; an
  // empty line has none to count and must give 0, not 1.
  return normalised.empty()
             ? 0
             : 1 + static_cast<std::size_t>(std::count(normalised.begin(), normalised.end(), ' '));
}

}  // namespace

PairKind ParsePair(std::string_view boundariesLine, std::string_view densitiesLine, char decimalSeparator,
                   CellPair& pair) {
  const std::string boundaries = NormaliseLine(boundariesLine, decimalSeparator);
  // A boundaries line that fails ends the pair here, before the densities line is normalised or
  // parsed.
  if (!ParseBoundaryLine(boundaries, decimalSeparator, pair.boundary)) return PairKind::Skipped;
  const std::string densities = NormaliseLine(densitiesLine, decimalSeparator);
  if (!ParseDensityLine(densities, decimalSeparator, pair.density)) return PairKind::Skipped;
  // Two position fields come before the values, so a boundaries line is flagged from 13 fields on
  // and a densities line from 12. A skipped pair leaves the flag as it was.
  pair.extraFields = FieldCount(boundaries) > 2 + kBoundaryCount || FieldCount(densities) > 2 + kLayerCount;
  // Compared before the globe check, so two differing positions are a mismatch even when both lie
  // off the globe.
  if (pair.boundary.lon != pair.density.lon || pair.boundary.lat != pair.density.lat)
    return PairKind::Mismatch;
  return CentreOnTheGlobe(pair.boundary.lon, pair.boundary.lat) ? PairKind::Cell : PairKind::Skipped;
}

namespace {

// lon, lat and then the values, all finite.
template <std::size_t N>
bool CopyRow(const double* row, double& lon, double& lat, std::array<double, N>& values) {
  // The whole row is checked before anything is written, so a refused row leaves its record
  // unchanged.
  for (std::size_t k = 0; k < 2 + N; ++k) {
    if (!std::isfinite(row[k])) return false;
  }
  lon = row[0];
  lat = row[1];
  for (std::size_t k = 0; k < N; ++k) values[k] = row[2 + k];
  return true;
}

}  // namespace

PairKind PairFromRows(const RecordRows& rows, std::size_t index, CellPair& pair) {
  // Rows lie end to end, 12 values for boundaries and 11 for densities: index 2 starts at values
  // 24 and 22. The index is not checked against rows.count, so the caller must keep it below that.
  const double* boundaries = rows.boundaries + index * RecordRows::kBoundaryColumns;
  const double* densities = rows.densities + index * RecordRows::kDensityColumns;
  if (!CopyRow(boundaries, pair.boundary.lon, pair.boundary.lat, pair.boundary.bound))
    return PairKind::Skipped;
  if (!CopyRow(densities, pair.density.lon, pair.density.lat, pair.density.rho)) return PairKind::Skipped;
  if (pair.boundary.lon != pair.density.lon || pair.boundary.lat != pair.density.lat)
    return PairKind::Mismatch;
  return CentreOnTheGlobe(pair.boundary.lon, pair.boundary.lat) ? PairKind::Cell : PairKind::Skipped;
}

}  // namespace crustdens
