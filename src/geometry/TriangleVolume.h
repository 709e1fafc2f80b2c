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
// Method. Corner k is a direction u_k from the centre O (bp_k / rb); its surface point is
// S_k = (R + e_k) u_k and its boundary point B_k = rb u_k. Both the surface and the boundary are
// taken as the plane triangles through their three points (not as the sphere of radius rb), so
// the solid between them is a frustum of the pyramid from O. The boundary cuts an edge k-j where
// the surface segment S_k S_j meets the boundary chord B_k B_j (EdgeCrossing's point: both lie in
// the plane of O, u_k and u_j); a crossing lies on both surfaces. The part above b is fanned into
// pieces on the rays of its corners (the triangle's own corners above b and the crossings), each
// weighed by the piece formula of PieceFormula.h: solid angle from the differences of the rays
// times the cubic in the heights above b (AddPieceAboveLevel). A grid triangle takes exactly this
// arithmetic whether whole, cut at b or clipped by a cell's edges.
//
// Cases: no corner below b, the whole frustum; no corner above, 0; corners on both sides, the
// polygon of the corners above and the two crossings (a corner exactly at b is its own crossing,
// so the volume is continuous as a node passes through b); an edge whose two corners lie on one
// side of b is never crossed.
//
// Accuracy. Against the flat-faced solid on the directions as given, exact but for some 20 eps of
// the volume (eps = 1.1e-16), whatever the height above b and the triangle's size. (Formed as the
// difference of two tetrahedra from O, T(P, Q, S) = |det[P Q S]| / 6, as the first formula of the
// frustum reads, a triangle an arc-minute wide and 1 km high rounded to 1e-5 of itself.) Here the
// directions are recovered from bp and round by an ulp over the triangle's angular width (some
// 1e-13 for an arc-minute triangle); the grid's squares take them from their angle tables.
// Against the sphere, the boundary chord lies below the sphere of radius rb by at most rb t^2 / 8
// for a triangle side of t radians (0.07 m for 1 arc-minute); the layer volumes of a cell use the
// same planar faces, so a flat grid at the top of a layer gives that layer's volume to within the
// difference of the two triangulations.
double ClippedTriangleVolume(double rb, double b, const CellPoint (&s)[3], const CellPoint (&bp)[3]);

}  // namespace crustdens
