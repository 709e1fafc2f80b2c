// One pair of input lines turned into the records of one cell: the pair is a cell, or skipped
// (either line does not parse), or names two different places, which ends a run.
#pragma once

#include <string_view>

#include "density/Records.h"

namespace crustdens {

enum class PairKind { Skipped, Mismatch, Cell };

struct CellPair {
  BoundaryRecord boundary;
  DensityRecord density;
  // A line held more fields than its record takes (the rest were not read).
  bool extraFields = false;
};

// Normalises and parses the boundaries line, then the densities line, and compares their
// positions exactly; notes whether either line held more fields than its record takes.
PairKind ParsePair(std::string_view boundariesLine, std::string_view densitiesLine, char decimalSeparator,
                   CellPair& pair);

}  // namespace crustdens
