// Pairing of the two input files, line by line.
#include "density/CellPairs.h"

namespace crustdens {

PairKind ParsePair(std::string_view boundariesLine, std::string_view densitiesLine, char decimalSeparator,
                   CellPair& pair) {
  if (!ParseBoundaryLine(NormaliseLine(boundariesLine, decimalSeparator), decimalSeparator, pair.boundary))
    return PairKind::Skipped;
  if (!ParseDensityLine(NormaliseLine(densitiesLine, decimalSeparator), decimalSeparator, pair.density))
    return PairKind::Skipped;
  if (pair.boundary.lon != pair.density.lon || pair.boundary.lat != pair.density.lat)
    return PairKind::Mismatch;
  return PairKind::Cell;
}

}  // namespace crustdens
