// Conversion of the public CRUST1.0 model files (crust1.bnds: nine layer tops in km; crust1.rho:
// nine densities) into a boundaries file and a densities file in the input layout of a run:
// longitude and latitude in front, heights in metres, and a tenth boundary under the Moho.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "base/MessageSink.h"
#include "density/CellPairs.h"
#include "density/Records.h"

namespace crustdens {

// CRUST1.0 holds one line per 1 x 1 degree cell: latitudes from 89.5 down to -89.5, and within
// each latitude the longitudes from -179.5 to 179.5.
inline constexpr std::size_t kCrust1Columns = 360;
inline constexpr std::size_t kCrust1Rows = 180;
inline constexpr std::size_t kCrust1Cells = kCrust1Columns * kCrust1Rows;
inline constexpr int kCrust1Values = 9;

using Crust1Values = std::array<double, kCrust1Values>;

// Where the layer under the Moho ends: at a depth below sea level, or a thickness below the Moho.
enum class BottomRule { DepthBelowSeaLevel, ThicknessBelowMoho };
struct BottomBoundary {
  BottomRule rule = BottomRule::DepthBelowSeaLevel;
  double metres = 0.0;
};

struct Crust1ImportRequest {
  std::string bndsPath;        // crust1.bnds
  std::string rhoPath;         // crust1.rho
  std::string boundariesPath;  // written: lon, lat and ten boundary heights in metres
  std::string densitiesPath;   // written: lon, lat and nine densities
  BottomBoundary bottom;
  // Set from another thread (Ctrl-C) to stop the import, also while it waits for input.
  const std::atomic<bool>* cancel = nullptr;
};

struct Crust1ImportReport {
  bool ok = false;
  bool cancelled = false;  // stopped by the cancel flag, without a message
  std::size_t cells = 0;
};

// The cell centre of a CRUST1.0 line (0-based line index).
double Crust1CellLon(std::size_t index);
double Crust1CellLat(std::size_t index);

// Builds the two records of one cell from its nine layer tops in km and nine densities. False
// when the bottom boundary would lie above the Moho of this cell.
bool ConvertCrust1Cell(std::size_t index, const Crust1Values& topsKm, const Crust1Values& densities,
                       const BottomBoundary& bottom, BoundaryRecord& boundaries, DensityRecord& rho);

// One output line each, without the line end: numbers separated by single spaces, "." as the
// decimal point, heights rounded to the micrometre so that 3.69 km is written 3690.
std::string FormatBoundaryLine(const BoundaryRecord& record);
std::string FormatDensityLine(const DensityRecord& record);

// Converts both files. On any failure the message goes to the sink, nothing is written and an
// existing output file keeps its content; a cancel likewise, without a message. A line longer
// than 1 MiB refuses the file.
Crust1ImportReport ImportCrust1(const Crust1ImportRequest& request, const MessageSink& sink);

// The same conversion into records held in memory, one pair per cell in file order, equal to
// what a run reads from the files ImportCrust1 writes. False after a message on any failure, and
// without one when cancelled; cells is then empty.
bool ImportCrust1Records(const std::string& bndsPath, const std::string& rhoPath,
                         const BottomBoundary& bottom, const MessageSink& sink, std::vector<CellPair>& cells,
                         const std::atomic<bool>* cancel = nullptr);

}  // namespace crustdens
