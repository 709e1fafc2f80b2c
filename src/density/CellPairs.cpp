// Pairing of the two input files, line by line.
#include "density/CellPairs.h"

#include <algorithm>
#include <string>

namespace crustdens {

namespace {

// Fields of a normalised line: single spaces separate them.
std::size_t FieldCount(const std::string& normalised) {
  return normalised.empty()
             ? 0
             : 1 + static_cast<std::size_t>(std::count(normalised.begin(), normalised.end(), ' '));
}

}  // namespace

PairKind ParsePair(std::string_view boundariesLine, std::string_view densitiesLine, char decimalSeparator,
                   CellPair& pair) {
  const std::string boundaries = NormaliseLine(boundariesLine, decimalSeparator);
  if (!ParseBoundaryLine(boundaries, decimalSeparator, pair.boundary)) return PairKind::Skipped;
  const std::string densities = NormaliseLine(densitiesLine, decimalSeparator);
  if (!ParseDensityLine(densities, decimalSeparator, pair.density)) return PairKind::Skipped;
  pair.extraFields = FieldCount(boundaries) > 2 + kBoundaryCount || FieldCount(densities) > 2 + kLayerCount;
  if (pair.boundary.lon != pair.density.lon || pair.boundary.lat != pair.density.lat)
    return PairKind::Mismatch;
  return PairKind::Cell;
}

}  // namespace crustdens
