// The land test and the topography volume of a cell over an elevation grid held in memory: the
// grid is triangulated square by square, and each triangle adds the solid between its surface
// and a boundary height, clipped where the boundary cuts it.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/CellGeometry.h"
#include "geometry/NodeWindow.h"
#include "geometry/SquareClipping.h"
#include "geometry/SquareRows.h"
#include "geometry/SurfaceLevels.h"
#include "geometry/TriangleVolume.h"
#include "grid/model/GridImport.h"

namespace crustdens {

// What a cell's density needs of the elevation grid. Both operations are safe to call from
// several threads at once.
class TopographySource {
 public:
  virtual ~TopographySource() = default;
  // True when the grid's surface over the cell rises above 0 somewhere.
  virtual bool CellHasLand(double lon, double lat) const = 0;
  // Volume between height b and the grid's surface where it lies above b, over the cell.
  virtual double TopographyVolume(double lon, double lat, double b) const = 0;
  // The volume between each height of levels and the grid's surface where it lies above that
  // height, over the cell, into volumes[l]: one walk over the cell's squares for all heights.
  virtual void SurfaceVolumes(double lon, double lat, const SurfaceLevels& levels,
                              LevelVolumes& volumes) const = 0;
};

class GridTopography final : public TopographySource {
 public:
  // The grid must be held in memory and outlive this object. Precomputes the direction of every
  // grid row and column once, so the per-cell work needs no sine or cosine but where a cell's
  // edge cuts a square.
  GridTopography(double radius, const GridImport& grid, CellGrid cells = {});

  // The squares under the cell (window columns and rows; the nodes of rows iy0 .. iy1, taken
  // within the grid's rows, are those it reads).
  NodeWindow CellNodeWindow(double lon, double lat) const;
  // The squares and the covered part of the cell.
  CellWindow CellWindowOf(double lon, double lat) const;
  // False when the cell reaches beyond the area the grid's nodes stand for.
  bool CoversCell(double lon, double lat) const { return rows_.Windows().CoversCell(lon, lat); }
  // True when the grid wraps around the globe in longitude.
  bool Periodic() const { return rows_.Windows().Periodic(); }
  // True when the surface over the cell rises above 0 anywhere (a corner of the pieces of its
  // triangles without a blank corner lies above 0), exactly where TopographyVolume at 0 is
  // positive.
  bool CellHasLand(double lon, double lat) const override;
  // The grid's surface restricted to the cell: squares wholly inside it give exactly the bits of
  // a triangle-by-triangle computation with every corner converted by
  // CellGeometry::GeoToCartesian, squares on its edges are clipped (SquareClipper). Allocates
  // nothing.
  double TopographyVolume(double lon, double lat, double b) const override;
  // Every height's volume from the same squares (SquareRows::AddSquaresAtLevels).
  void SurfaceVolumes(double lon, double lat, const SurfaceLevels& levels,
                      LevelVolumes& volumes) const override;

 private:
  // Calls add(iy, from, to, south, north) for the squares of the cell's window row by row from the
  // south, in pieces of a row whose nodes are given as AddSquares takes them.
  template <typename AddRow>
  void ForEachSquareRow(const CellWindow& cell, AddRow add) const;
  // The nodes of window column ix.
  const float* Column(std::int64_t ix) const;
  // The four nodes of square (ix, iy).
  SquareClipper::SquareNodes NodesOf(std::int64_t ix, std::int64_t iy) const;
  // Copies the nodes of window rows iy .. iy + count - 1 of window column ix to out, stride apart.
  void CopyColumnRun(std::int64_t ix, std::int64_t iy, std::int64_t count, float* out,
                     std::int64_t stride) const;

  const GridImport& grid_;
  // The cells' windows and the directions of every square's corners.
  SquareRows rows_;
  // The strip pieces of every row of squares.
  StripSolids strips_;
};

}  // namespace crustdens
