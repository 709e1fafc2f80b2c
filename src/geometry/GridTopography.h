// The land test and the topography volume of a cell over an elevation grid held in memory: the
// grid is triangulated square by square, and each triangle adds the solid between its surface
// and a boundary height, clipped where the boundary cuts it.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/CellGeometry.h"
#include "geometry/NodeWindow.h"
#include "gridimport/GridImport.h"

namespace crustdens {

// True when the surface line P1-P2 of a triangle edge crosses its boundary chord P3-P4 within the
// edge; x receives the crossing point.
bool EdgeCrossing(CellPoint p1, CellPoint p2, CellPoint p3, CellPoint p4, CellPoint& x);
// Distance of a Cartesian point from the centre.
double VectorLength(CellPoint p);
// Volume of one triangle between its surface points s (elevations in .elevation) and its
// boundary points bp at radius rb = R + b, clipped where the boundary cuts it: always the volume
// of its part above b, a corner exactly at b included.
double ClippedTriangleVolume(double rb, double b, const CellPoint (&s)[3], const CellPoint (&bp)[3]);

// What a cell's density needs of the elevation grid. Both operations are safe to call from
// several threads at once.
class TopographySource {
 public:
  virtual ~TopographySource() = default;
  // True when a non-blank node of the cell's window lies above 0.
  virtual bool CellHasLand(double lon, double lat) const = 0;
  // Volume between height b and the grid surface where it lies above b, over the cell.
  virtual double TopographyVolume(double lon, double lat, double b) const = 0;
};

class GridTopography final : public TopographySource {
 public:
  // The grid must be held in memory and outlive this object. Precomputes the direction of every
  // grid row and column once, so the per-cell work needs no sine or cosine.
  GridTopography(double radius, const GridImport& grid, CellGrid cells = {});

  NodeWindow CellNodeWindow(double lon, double lat) const;
  // False when the cell reaches beyond the area the grid's nodes stand for.
  bool CoversCell(double lon, double lat) const { return windows_.CoversCell(lon, lat); }
  // True when the grid wraps around the globe in longitude.
  bool Periodic() const { return windows_.Periodic(); }
  bool CellHasLand(double lon, double lat) const override;
  // Gives exactly the bits of a triangle-by-triangle computation with every corner converted by
  // CellGeometry::GeoToCartesian; allocates nothing.
  double TopographyVolume(double lon, double lat, double b) const override;

 private:
  // The nodes of window column ix.
  const float* Column(std::int64_t ix) const;

  double radius_;
  const GridImport& grid_;
  CellWindows windows_;
  // Per window column: cosine and sine of the azimuth of its squares' west and east corners; per
  // grid row: sine and cosine of the colatitude of its squares' south and north corners.
  std::vector<double> westCos_, westSin_, eastCos_, eastSin_;
  std::vector<double> southSin_, southCos_, northSin_, northCos_;
};

}  // namespace crustdens
