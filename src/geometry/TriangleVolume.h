// The volume of one triangle of an elevation grid between its surface and a boundary height,
// clipped where the boundary cuts it.
#pragma once

#include "geometry/CellGeometry.h"

namespace crustdens {

// Nodes further than this (metres) from a boundary lie on their side of it however the radius
// rounds (rounding of a radius near 6.4e6 m is below 1e-8 m).
inline constexpr double kSurelyBelow = 1e-3;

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
// Expected error. Against the planar solid described above the result is exact but for rounding,
// which two cancellations make large: each determinant sums six triple products of size r^3 to
// a result of r^3 times the triangle's solid angle (about 4e-8 for half an arc-minute square),
// and the frustum is the difference of two tetrahedra about r / h times its size (r the radius, h
// the height above b). A triangle's relative error is then a few ulp times r / h over the solid
// angle: about 1e-5 for an arc-minute triangle 1 km high. Errors of a cell's thousands of
// triangles largely cancel: a cell's volume moves by about 1e-7 of itself when its corners move
// by rounding (measured on arc-minute grids). Against the sphere, the boundary chord lies below the sphere of
// radius rb by at most rb t^2 / 8 for a triangle side of t radians (0.07 m for 1 arc-minute, 1.1 m for 4
// arc-minutes); the layer volumes of a cell use the same planar faces, so a flat grid at the top
// of a layer gives that layer's volume to within the difference of the two triangulations.
double ClippedTriangleVolume(double rb, double b, const CellPoint (&s)[3], const CellPoint (&bp)[3]);

}  // namespace crustdens
