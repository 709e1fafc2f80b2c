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
//
// Method. Corner k is a direction u_k from the centre O; its surface point is S_k = (R + e_k) u_k
// and its boundary point B_k = rb u_k. Both the surface and the boundary are taken as the plane
// triangles through their three points (not as the sphere of radius rb), so the solid between them
// is a frustum of the pyramid from O, and its volume is a difference of two tetrahedra from O:
//   V(S1 S2 S3; B1 B2 B3) = |T(B1, B2, B3) - T(S1, S2, S3)|,  T(P, Q, S) = |det[P Q S]| / 6
// (FrustumVolume). The boundary cuts an edge k-j where the surface segment S_k S_j meets the
// boundary chord B_k B_j; both lie in the plane of O, u_k and u_j, so the two lines meet, and the
// crossing X_kj is their common point (EdgeCrossing: the nearest points of the two lines). A
// crossing lies on both surfaces, so it is a corner of height zero in either triangle.
//
// Cases, by the radii |S_k| against rb and the crossings found:
//  1. No corner below rb: the whole frustum.
//  2. No corner above rb: 0.
//  3. Corner C alone on its side of the boundary, its two edges crossed at X and X' and the third
//     edge not: the part around C is the triangle (X, C, X'), and the rest is the quadrilateral
//     (X, X', D, E) of the two other corners, taken as the triangles (X, X', D) and (X, D, E),
//     D the corner next to X'. Each of the three pieces adds its frustum when its surface corners
//     lie at or above b: the piece around C when C is above, the other two when D and E are.
//     Two pieces, or one, are added; never all three.
// Degenerate cases:
//  4. A corner exactly at b is its own crossing (the crossing test would find it on both of its
//     edges, and three crossings name no lone corner): the whole frustum with no corner below, 0
//     with none above, and with one corner A above and one B below the frustum of (the corner at
//     b, A, X_AB). Where A and B are so close in height that no crossing is found, X_AB is taken
//     as the corner at b and the piece is flat (volume 0, as it should be within rounding).
//  5. An edge whose surface segment is parallel to its chord (both corners at one height,
//     judged relative to the edge lengths) or of zero length is never crossed.
//  6. Crossings found on no edge, one edge or all three while corners lie on both sides: no case
//     applies and the triangle adds 0. This needs a crossing within rounding of a corner (the
//     coordinates round at about 1e-9 m), that is a corner about that close to b without lying
//     exactly at it; 32-bit elevations against boundaries given to a few decimals stay far
//     further apart unless equal. The part then lost is not bounded by the rounding.
//
// Expected error. Against the planar solid described above the result is exact but for rounding:
// each frustum is the difference of two tetrahedra about r / h times its size (r the radius, h
// the height above b), so its relative error is a few ulp times r / h: about 2e-9 for h = 1 m,
// 2e-12 for h = 1 km. Against the sphere, the boundary chord lies below the sphere of radius rb
// by at most rb t^2 / 8 for a triangle side of t radians (0.07 m for 1 arc-minute, 1.1 m for 4
// arc-minutes); the layer volumes of a cell use the same planar faces, so a flat grid at the top
// of a layer gives that layer's volume to within the difference of the two triangulations.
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
