// The cells of a model: squares of one size in degrees that tile the globe, 360 / size columns
// by 180 / size rows, each named by its centre. The one place that knows how a cell's centre,
// edges and index relate; a cell size of 1 gives the 1 x 1 degree cells of a CRUST1.0 model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace crustdens {

// The outer edges of a cell, in degrees.
struct CellEdges {
  double west = 0.0, east = 0.0, south = 0.0, north = 0.0;
};

class CellGrid {
 public:
  // Cells of one degree.
  CellGrid() = default;

  // The cells of `size` degrees when size lies within a millionth of a degree of 360 / n for an
  // even n (so that 180 / size is whole too: 0.016667 is 1/60) and in [kMinSize, 180]; otherwise
  // empty. The size kept is 360 / n, so that the cells tile the globe exactly; for a size typed in
  // decimals that is the very number typed, for one within the millionth it may differ from it.
  static std::optional<CellGrid> OfSize(double size);
  // A size as typed: a decimal number ("0.25", "+1", "1e-1") or a fraction of two ("1/60");
  // empty for any other text. Says nothing of whether the size tiles the globe (OfSize).
  static std::optional<double> ParseSize(std::string_view text);
  // Why OfSize refuses `size`, as the end of a sentence ("must ..."), for messages.
  static std::string SizeRule();

  // The smallest cell: one arc-minute, finer than any crustal model and still a few nodes of the
  // finest relief grids.
  static constexpr double kMinSize = 1.0 / 60.0;

  double Size() const { return size_; }
  // Half the size: the distance from a cell's centre to its edges (exact, a power of two times
  // the size).
  double Half() const { return half_; }
  // Cells around the globe in longitude and from pole to pole.
  std::int64_t Columns() const { return columns_; }
  std::int64_t Rows() const { return columns_ / 2; }

  // The edges of the cell centred at (lon, lat): each centre coordinate minus and plus Half().
  CellEdges Edges(double lon, double lat) const {
    return {lon - half_, lon + half_, lat - half_, lat + half_};
  }

  // The centre of cell `index` counted from the edge `origin`: origin + Half() + index * Size().
  double Centre(double origin, std::int64_t index) const {
    return origin + half_ + static_cast<double>(index) * size_;
  }
  // The index of the cell, counted from the edge `origin` (negative west or south of it), whose
  // centre is `centre` within a millionth of a degree; empty when `centre` is no cell centre.
  std::optional<std::int64_t> CentreIndex(double centre, double origin) const;
  // The index of the cell, counted from the edge `origin`, that holds the position (a position on
  // an edge belongs to the cell east or north of it). The position must be finite.
  std::int64_t IndexOf(double position, double origin) const;

  // "1 x 1 degree", "0.5 x 0.5 degree": for titles and messages.
  std::string Name() const;

  bool operator==(const CellGrid&) const = default;

 private:
  explicit CellGrid(std::int64_t columns);

  double size_ = 1.0;
  double half_ = 0.5;
  std::int64_t columns_ = 360;
};

}  // namespace crustdens
