// One pair of input lines (or of rows given in memory) turned into the records of one cell: the
// pair is a cell, or skipped (either line does not parse), or names two different places, which
// ends a run.
#pragma once

#include <cstddef>
#include <string_view>

#include "density/Records.h"

namespace crustdens {

enum class PairKind { Skipped, Mismatch, Cell };

// A cell whose centre lies beyond a pole, or at a longitude that is not finite or beyond +-360, is
// no cell of the globe: its pair is skipped as a line that does not parse, whatever the column, so
// that no run gives it a density of a mirrored cell or a cell whose edges round onto its centre.
inline bool CentreOnTheGlobe(double lon, double lat) {
  return lat >= -90.0 && lat <= 90.0 && lon >= -360.0 && lon <= 360.0;
}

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

// The two input files' numbers handed over in memory: per cell one row of a boundaries line
// (lon, lat, ten boundary heights) and one of a densities line (lon, lat, nine densities).
struct RecordRows {
  static constexpr std::size_t kBoundaryColumns = 2 + kBoundaryCount;
  static constexpr std::size_t kDensityColumns = 2 + kLayerCount;
  const double* boundaries = nullptr;  // count rows of kBoundaryColumns values
  const double* densities = nullptr;   // count rows of kDensityColumns values
  std::size_t count = 0;
};

// Row `index` of both, judged as ParsePair judges a pair of lines: a row holding a value that is
// not a finite number is skipped, as a line with one does not parse.
PairKind PairFromRows(const RecordRows& rows, std::size_t index, CellPair& pair);

}  // namespace crustdens
