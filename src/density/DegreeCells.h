// The cells a run writes, kept one value per 1 x 1 degree cell of the globe for the map and the
// result grid: however many lines a model has and whatever numbers they hold, the store never
// grows beyond one slot per degree cell and nothing loops over a value taken from a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace crustdens {

// Whether a cell centre lies on the globe: latitude within +-90, longitude finite and within
// +-360 (models use -180..180 or 0..360 longitudes).
bool CentreOnGlobe(double lon, double lat);

// What a map or grid says of the cells left out: "2 cells whose centre is not on the globe
// (latitude beyond +-90, longitude not finite or beyond +-360) are left out of the <what>".
std::string OffGlobeText(std::uint64_t count, std::string_view what);

// One written cell: its centre and its value.
struct DegreeCell {
  double lon = 0.0;
  double lat = 0.0;
  double value = 0.0;
};

class DegreeCells {
 public:
  // Keeps the cell in the slot of the degree cell that holds its centre; a later cell in the
  // same slot replaces it. A centre not on the globe is left out and counted.
  void Add(double lon, double lat, double value);

  // Calls visit(const DegreeCell&) for every kept cell, south to north, west to east.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (std::size_t slot = 0; slot < used_.size(); ++slot) {
      if (used_[slot]) visit(cells_[slot]);
    }
  }

  std::size_t size() const { return kept_; }
  bool empty() const { return kept_ == 0; }
  std::uint64_t offGlobe() const { return offGlobe_; }

 private:
  // Columns from longitude -360 to 360, rows from latitude -90 to 90.
  static constexpr std::size_t kColumns = 720;
  static constexpr std::size_t kRows = 180;

  std::vector<DegreeCell> cells_;
  std::vector<unsigned char> used_;
  std::size_t kept_ = 0;
  std::uint64_t offGlobe_ = 0;
};

}  // namespace crustdens
