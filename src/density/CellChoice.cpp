// The cell size read from a model's centres (see CellChoice.h). The centres are collected as two
// sorted sets of distinct values, so that the memory is that of the lattice, not of the cells.
#include "density/CellChoice.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "density/LineReader.h"
#include "density/ModelNotices.h"
#include "density/Records.h"

namespace crustdens {

namespace {

// Two centres closer than this are one (the cell grid's own tolerance for a centre).
constexpr double kSameCentre = 1e-6;
// More distinct longitudes than the finest cell grid has from -360 to 360: no lattice holds them.
constexpr std::size_t kMaxDistinct = static_cast<std::size_t>(720.0 / CellGrid::kMinSize) + 2;

class CentreSets {
 public:
  void Add(double lon, double lat) {
    ++cells_;
    // A centre off the globe (latitude beyond +-90, longitude not finite or beyond +-360) is on no
    // lattice; the run counts it and the result grid and the map leave it out and say so.
    if (!complete_ || !(std::fabs(lat) <= 90.0 && std::fabs(lon) <= 360.0)) return;
    lons_.insert(lon);
    lats_.insert(lat);
    complete_ = lons_.size() <= kMaxDistinct && lats_.size() <= kMaxDistinct;
  }
  CentreSurvey Take() const {
    return CentreSurvey{{lons_.begin(), lons_.end()}, {lats_.begin(), lats_.end()}, cells_, complete_};
  }

 private:
  std::set<double> lons_, lats_;
  std::uint64_t cells_ = 0;
  bool complete_ = true;
};

// The smallest gap between neighbours of sorted values, ignoring those within kSameCentre.
std::optional<double> SmallestGap(const std::vector<double>& sorted) {
  std::optional<double> gap;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const double d = sorted[i] - sorted[i - 1];
    if (d > kSameCentre && (!gap || d < *gap)) gap = d;
  }
  return gap;
}

std::optional<double> OffLattice(const std::vector<double>& values, const CellGrid& cells, double origin) {
  for (double v : values) {
    if (!cells.CentreIndex(v, origin)) return v;
  }
  return std::nullopt;
}

bool RegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<CentreSurvey> SurveyCentreFile(const std::string& path, char decimalSeparator,
                                             const std::atomic<bool>* cancel) {
  if (!RegularFile(path)) return std::nullopt;
  LineReader reader;
  reader.SetCancel(cancel);
  if (!reader.Open(path) || reader.LooksUtf16()) return std::nullopt;
  CentreSets sets;
  std::string line;
  BoundaryRecord record;
  while (!reader.AtEnd()) {
    reader.ReadLine(line);
    if (cancel && cancel->load(std::memory_order_relaxed)) return std::nullopt;
    if (reader.LineCut()) continue;
    if (ParseBoundaryLine(NormaliseLine(line, decimalSeparator), decimalSeparator, record))
      sets.Add(record.lon, record.lat);
  }
  if (reader.Error() != 0) return std::nullopt;
  return sets.Take();
}

CentreSurvey SurveyCentreRows(const RecordRows& rows) {
  CentreSets sets;
  CellPair pair;
  for (std::size_t i = 0; i < rows.count; ++i) {
    if (PairFromRows(rows, i, pair) != PairKind::Skipped) sets.Add(pair.boundary.lon, pair.boundary.lat);
  }
  return sets.Take();
}

CentreCells CellsOfCentres(const CentreSurvey& survey) {
  if (!survey.complete) return {std::nullopt, "more distinct centres than any cell grid of the globe has"};
  if (survey.cells == 0) return {std::nullopt, "no cell was read"};
  const std::optional<double> lonGap = SmallestGap(survey.lons);
  const std::optional<double> latGap = SmallestGap(survey.lats);
  if (!lonGap && !latGap) return {std::nullopt, "the model has a single centre"};
  const double size = lonGap && latGap ? std::min(*lonGap, *latGap) : lonGap ? *lonGap : *latGap;
  const std::optional<CellGrid> cells = CellGrid::OfSize(size);
  if (!cells) return {std::nullopt, fmt::format("the centres lie {:.9g} degree apart, no cell size", size)};
  if (const auto off = CentreOffCells(survey, *cells))
    return {std::nullopt, fmt::format("{} is no centre of a {} cell", *off, cells->Name())};
  return {cells, {}};
}

std::optional<std::string> CentreOffCells(const CentreSurvey& survey, const CellGrid& cells) {
  if (const auto lon = OffLattice(survey.lons, cells, -180.0)) return fmt::format("longitude {}", *lon);
  if (const auto lat = OffLattice(survey.lats, cells, -90.0)) return fmt::format("latitude {}", *lat);
  return std::nullopt;
}

bool ChooseRunCells(RunRequest& request, const MemoryInputs& inputs, const CellChoiceRequest& choice,
                    const MessageSink& sink, const std::atomic<bool>* cancel) {
  if (!choice.cellsFromModel && !choice.centresMustFit) return true;
  const std::optional<CentreSurvey> survey =
      inputs.records ? SurveyCentreRows(*inputs.records)
                     : SurveyCentreFile(request.boundariesPath, request.decimalSeparator, cancel);
  // A model whose centres give no size keeps 1 degree; the run says which of its centres that size
  // does not fit, as for a size given.
  if (!survey) return true;
  if (choice.cellsFromModel) request.options.cells = CellsOfCentres(*survey).cells.value_or(CellGrid{});
  if (!choice.centresMustFit) return true;
  if (const auto off = CentreOffCells(*survey, request.options.cells)) {
    Notify(sink, fmt::format("The model's centres do not fit {} cells ({} is none of their centres): {}",
                             request.options.cells.Name(), *off, messages::kCentresRefused));
    return false;
  }
  return true;
}

}  // namespace crustdens
