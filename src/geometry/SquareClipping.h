// The grid squares that a cell's edges cut: each triangle of such a square is clipped to the
// cell's rectangle in longitude and latitude, and the part inside, a convex polygon, is fanned
// into triangles whose flat-faced solids above the boundary height b are summed.
//
// Method. The clipping works in node-index units (u, v), in which the square is the unit square
// [ix, ix + 1] x [iy, iy + 1] and the cell's covered part the rectangle [u0, u1] x [v0, v1] of its
// CellWindow. Each side of the rectangle that crosses the square cuts the polygon in turn, west,
// east, south, north (Sutherland-Hodgman): a corner is kept when it lies on the kept side or on
// the side line, and where an edge runs strictly from one side to the other a corner is made on
// it at the fraction f = d_p / (d_p - d_q) of the two ends' distances from the line. A made
// corner's u, v, longitude, latitude and elevation are each p + f (q - p), so every corner lies on
// the plane of the triangle's elevations. A corner's direction from the centre is that of its
// longitude and latitude; the square's corners lie where the squares of the fast volume place
// them (the east and north ones a spacing beyond the west and south ones).
//
// Each fanned triangle, with unit directions d_k and heights e_k, is cut at b exactly as a whole
// grid triangle is: where its surface edge meets the boundary chord between its edge's rays
// (EdgeCrossing's point, ChordCrossing), so a clipped triangle that grows into its whole triangle
// ends with the whole triangle's volume. Every piece of corners on rays d_k, between the surface
// points (R + e_k) d_k and the boundary points (R + b) d_k, has the volume
//   V = |det(d1, d2, d3)| |(R + e1)(R + e2)(R + e3) - (R + b)^3| / 6,
// formed so that it keeps its digits (PieceFormula.h): the determinant from the differences of
// the directions, the product difference from the heights above b. Whole squares take the same
// arithmetic.
//
// Accuracy. Against the sphere, each piece is a flat-faced solid between its corners'
// directions, as a whole grid triangle is: the pieces of a clipped triangle sum to its volume but
// for the sag between them, of order t^2 of it for a triangle side of t radians (1e-8 for an
// arc-minute). Against that flat-faced solid, a piece is exact but for some 20 eps of itself at
// any height above b (a millimetre or 9 km); a made corner's direction rounds by an ulp over the
// piece's angular width (some 3e-13 of a piece an arc-minute wide). Measured on flat reliefs from
// 1 mm to 9000 m, spacings from a degree to 3 arc-seconds, both registrations: a cell within
// 6e-14 of the closed form in long double; a grid moved by 1e-13 degree moves a cell by 4e-13, a
// relief crossing b moved 1e-8 of a spacing off the cell edges by 2e-10 (the geometry's move).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/NodeWindow.h"
#include "geometry/PieceFormula.h"
#include "geometry/SurfaceLevels.h"

namespace crustdens {

// The cosine and sine of a corner's azimuth and the sine and cosine of its colatitude.
struct CornerAngles {
  double cosP = 1.0, sinP = 0.0, sinT = 0.0, cosT = 1.0;
};

// A piece's corner: its direction from the centre (a unit vector) and its height.
struct PieceRay {
  double x, y, z, e;
};
inline PieceRay RayOf(const CornerAngles& a, double e) {
  return {a.sinT * a.cosP, a.sinT * a.sinP, a.cosT, e};
}

// A corner of a clipped piece: its place in node-index units and in degrees, its elevation and
// its angles.
struct PieceCorner {
  double u = 0.0, v = 0.0, lon = 0.0, lat = 0.0, e = 0.0;
  CornerAngles angles;
  // Made where a side of the cell cuts an edge (not a grid node).
  bool made = false;
  // Which of its triangle's corners (0, 1, 2) a node is; for a corner made on an edge between two
  // nodes, the two (p, q) and the fraction f of the way from p (otherwise -1).
  int node = -1, p = -1, q = -1;
  double f = 0.0;
};

// The most corners a triangle clipped by a rectangle can have.
inline constexpr int kMaxPieceCorners = 7;

// The sines and cosines of the corners of every square of a lattice, as the squares place them:
// the west (south) corner at the node's position, the east (north) one a spacing further. Square
// columns run from -1 (the strip west of the first node) to windowColumns - 1, rows from -1 to
// ny - 1.
class SquareAngles {
 public:
  SquareAngles(const GridLattice& lattice, std::int64_t windowColumns);

  // Tables indexed by square column (from -1).
  const double* WestCos() const { return westCos_.data() + 1; }
  const double* WestSin() const { return westSin_.data() + 1; }
  const double* EastCos() const { return eastCos_.data() + 1; }
  const double* EastSin() const { return eastSin_.data() + 1; }
  // Tables indexed by square row (from -1).
  const double* SouthSin() const { return southSin_.data() + 1; }
  const double* SouthCos() const { return southCos_.data() + 1; }
  const double* NorthSin() const { return northSin_.data() + 1; }
  const double* NorthCos() const { return northCos_.data() + 1; }

 private:
  std::vector<double> westCos_, westSin_, eastCos_, eastSin_;
  std::vector<double> southSin_, southCos_, northSin_, northCos_;
};

// The pieces of the squares that one side of a cell alone cuts have the same shapes in every
// square of that side's strip (the same fractions of the square): they are clipped once, and each
// square then only weighs its nodes.
struct StripCorner {
  int node = -1;       // a node of the triangle (0, 1, 2), or
  int p = -1, q = -1;  // made on the edge from node p to node q,
  double f = 0.0;      // a fraction f of the way
};
struct StripTriangle {
  StripCorner corners[kMaxPieceCorners];  // in the order of the fan
  int n = 0;                              // 0 where the triangle's part is negligible
};
struct StripShape {
  bool ready = false, general = false;  // general: the shape is not a strip's after all
  StripTriangle triangles[2];           // lower, upper
};
// The sides of a cell, as the clipper numbers them.
enum CellSide : int { kWestSide = 0, kEastSide = 1, kSouthSide = 2, kNorthSide = 3 };
// The solid angles |det(d0, dk, dk+1)| of the fanned pieces of a strip square's lower and upper
// triangle, [triangle][k - 1].
// (A triangle that one side alone cuts keeps at most four corners: two pieces.)
inline constexpr int kMaxStripPieces = 2;
using StripSolidAngles = double[2][kMaxStripPieces];
// The most strip squares taken at once.
inline constexpr int kStripRun = 64;

class StripSolids;

// Clips the squares of one cell that its edges cut, and gives what they add. One clipper serves
// one thread.
class SquareClipper {
 public:
  // lattice and angles must outlive the clipper.
  // solids, when given, holds the strips' shapes and solid angles for the rows of squares it
  // covers, where this cell's edges lie on the lattice's common cuts; it must outlive the clipper.
  SquareClipper(double radius, const GridLattice& lattice, const SquareAngles& angles,
                const CellWindow& window, const StripSolids* solids = nullptr);
  // Large (the edge squares it computes ahead): made in place, never copied.
  SquareClipper(const SquareClipper&) = delete;
  SquareClipper& operator=(const SquareClipper&) = delete;

  // The four nodes of a square.
  struct SquareNodes {
    float sw, nw, se, ne;
  };

  // Adds to sum, piece by piece, the volume between height b and the surface of square (ix, iy)'s
  // part inside the cell, where the surface lies above b. A triangle with a blank corner adds
  // nothing.
  void AddVolume(std::int64_t ix, std::int64_t iy, const SquareNodes& nodes, double b, double& sum) const;
  // The same for squares ix0 .. ix0 + n - 1 of row iy, in order, whose south and north nodes (n + 1
  // of each, from column ix0) are given: squares that the cell's south or north edge alone cuts are
  // taken a run at a time (StripPieceVolumes), with the same bits as one by one.
  void AddRun(std::int64_t ix0, std::int64_t n, std::int64_t iy, const float* south, const float* north,
              double b, double& sum) const;
  // The squares on the cell's west and east edges, whose pieces AddVolume then takes from here for
  // rows iy0 .. iy0 + rows - 1 (rows <= kEdgeRun) at height b: computed a run of rows at a time,
  // with the same bits as one by one. nodes[side][c][r] is node c (SW, NW, SE, NE) of the square of
  // row iy0 + r in window column EdgeColumn(side) (side kWestSide or kEastSide).
  static constexpr int kEdgeRun = kStripRun;
  using EdgeNodes = float[2][4][kEdgeRun];
  void PrepareEdgeSquares(std::int64_t iy0, int rows, const EdgeNodes& nodes, double b) const;
  // The window column of the squares that the west (east) edge cuts, or -2 when it cuts none or
  // they are not taken a run at a time.
  std::int64_t EdgeColumn(int side) const;
  // The same at every height of levels, sums[l] for levels.b[l]: each triangle clipped once and
  // its pieces weighed at every height (see AddPieceAtLevels).
  void AddVolumes(std::int64_t ix, std::int64_t iy, const SquareNodes& nodes, const SurfaceLevels& levels,
                  double* sums) const;
  // True when the surface over the square's part inside the cell rises above 0 somewhere: a
  // corner of a clipped piece with some area, of a triangle without a blank corner, lies above 0.
  bool HasLand(std::int64_t ix, std::int64_t iy, const SquareNodes& nodes) const;

  // The part of the square's lower (SW, NW, SE) or upper (NW, NE, SE) triangle inside the cell,
  // into out; the number of corners (fewer than 3 when the triangle misses the cell).
  int ClipTriangle(std::int64_t ix, std::int64_t iy, const SquareNodes& nodes, bool upper,
                   PieceCorner (&out)[kMaxPieceCorners]) const;

  // The shape of the pieces of square (ix, iy), which side alone cuts.
  const StripShape& Strip(int side, std::int64_t ix, std::int64_t iy) const;
  // The solid angles of the pieces of square (ix, iy) of that shape, from the same directions
  // that the volume of a piece takes.
  void StripSolidsOf(const StripShape& shape, std::int64_t ix, std::int64_t iy,
                     StripSolidAngles& solids) const;

 private:
  // The cosine and sine of the last few angles asked for: the corners made along one side of the
  // cell repeat the angle of that side from square to square.
  class AngleMemo {
   public:
    void CosSin(double radians, double& c, double& s);

   private:
    static constexpr int kEntries = 4;
    double angle_[kEntries] = {}, cos_[kEntries] = {}, sin_[kEntries] = {};
    bool set_[kEntries] = {};
    int next_ = 0;
  };
  // An end of the edge a corner is made on.
  struct CornerEnd {
    double lon, lat;
    const CornerAngles& angles;
  };
  // The angles of a corner made at (lon, lat) on the edge from p to q: those of a node line it lies
  // on, otherwise its own.
  CornerAngles MadeAngles(double lon, double lat, const CornerEnd& p, const CornerEnd& q) const;

  // The directions and heights of the fan's corners of a strip square's triangle, its made corners
  // within kOnBoundary of b taken at b.
  void StripRays(const StripTriangle& triangle, bool upper, std::int64_t ix, std::int64_t iy,
                 const SquareNodes& nodes, double b, PieceRay (&rays)[kMaxPieceCorners]) const;
  void AddStripVolume(const StripShape& shape, std::int64_t ix, std::int64_t iy, const SquareNodes& nodes,
                      double b, double& sum) const;
  // The same with the solid angles given: a piece wholly above b needs no direction.
  void AddStripVolume(const StripShape& shape, const StripSolidAngles& solids, std::int64_t ix,
                      std::int64_t iy, const SquareNodes& nodes, double b, double& sum) const;

  // The square's nodes SW, NW, SE, NE as corners, placed as the whole squares place them.
  void SquareCorners(std::int64_t ix, std::int64_t iy, const SquareNodes& nodes,
                     PieceCorner (&corners)[4]) const;
  PieceCorner Cut(const PieceCorner& p, const PieceCorner& q, double dp, double dq) const;
  int ClipSide(const PieceCorner* in, int n, PieceCorner* out, bool vertical, bool keepAbove,
               double limit) const;

  double radius_;
  const GridLattice& lattice_;
  const SquareAngles& angles_;
  CellWindow window_;
  mutable AngleMemo azimuths_, colatitudes_;
  mutable StripShape strips_[4];  // west, east, south, north
  const StripSolids* solids_;
  // The sides whose edge lies on the lattice's common cut, whose squares solids_ gives.
  bool commonCut_[4] = {};
  // What PrepareEdgeSquares computed, for the west and east edges: piece j of row r at
  // [j * kEdgeRun + r], and which rows are weighed from their rays (slow) or were not computed.
  struct EdgeRun {
    float nodes[4][kEdgeRun];  // as given, to be sure a square asked for is the one computed
    double volumes[2 * kMaxStripPieces * kEdgeRun];
    double slow[kEdgeRun];
    bool ready[kEdgeRun];
  };
  mutable EdgeRun edges_[2];
  mutable std::int64_t edgeFirstRow_ = 0;
  mutable int edgeRows_ = 0;
  mutable double edgeLevel_ = 0.0;
  // Adds the prepared pieces of the square of row iy on a west or east edge; false when none are.
  bool AddPreparedEdge(int side, std::int64_t ix, std::int64_t iy, const SquareNodes& nodes, double b,
                       double& sum) const;
};

// Made corners closer than this (metres) to the boundary lie on it. A corner made on an edge takes
// an elevation between its ends, which rounding may leave a few ulp off a boundary it meets
// exactly (half-way between nodes of 227.25 and 252.75 m, a boundary of 240 m, or sea level): the
// volume and the land test then do not depend on the side the rounding chose. Grid nodes keep
// their elevations, as in the whole squares.
inline constexpr double kOnBoundary = 1e-6;

// Adds to sum the volume between height b and the surface of a convex polygon of corners, where
// the surface lies above b. The polygon is fanned from the corner where u + 2 v is least, made
// corners within kOnBoundary of b taken at b. The pieces of a fan are flat faces that another fan
// of the same polygon would bend otherwise (a twist of some 1e-5 of the volume of a sixth of a
// degree square); u + 2 v is least at one corner of every polygon whose edges run along u, v or
// the diagonals, so the fan, and the volume, follow the polygon continuously as the cell's edges
// move.
void AddPolygonVolume(double radius, double b, const PieceCorner* corners, int n, double& sum);

// Where the surface edge from ray p to ray q, whose heights lie on either side of b, meets the
// boundary chord between the two rays at radius r = radius + b (EdgeCrossing's point): a ray at
// height b whose direction lies on the chord between the edge's directions (not a unit vector).
PieceRay ChordCrossing(double r, double b, const PieceRay& p, const PieceRay& q);
// Adds the volume of the flat-faced solid between height b and the triangle of rays t where it
// lies above b, cut as a whole grid triangle is: along the line where its surface meets the
// boundary triangle, each crossing on its edge's boundary chord (ChordCrossing). A corner exactly at
// b is its own crossing. The pieces then are solids between the surface and the boundary triangle
// on the same rays, each |det(d1, d2, d3)| ((R + e1)(R + e2)(R + e3) - (R + b)^3) / 6, the
// determinant from the differences of the rays and the product difference from heights above b.
void AddPieceAboveLevel(double radius, double b, const PieceRay (&t)[3], double& sum);

// Adds to sums[l] the volume between height levels.b[l] and the flat triangle of rays t where it
// lies above that height, for every height: the triangle's solid angle is formed once, and only
// the heights the triangle crosses cut it. Each sum gets exactly the bits that the piece formula of
// AddPolygonVolume gives the same triangle at that height alone.
void AddPieceAtLevels(double radius, const PieceRay (&t)[3], const SurfaceLevels& levels, double* sums);

// Pieces of at most this area (in squares) are rounding: a cell's corner on a square's diagonal
// (every corner of a cell on a grid with nodes at the cells' centres) touches one of its triangles
// in a point, which the clipping leaves as a sliver of rounding size. They add nothing and hold
// no land. A real piece that small holds less than a 1e-12 of the square's volume.
inline constexpr double kNegligibleArea = 1e-12;

// The area of a convex polygon in squares (node-index units).
double PolygonArea(const PieceCorner* corners, int n);
// True when the polygon's area is more than negligible and one of its corners lies above 0 (a made
// corner above kOnBoundary).
bool PolygonRisesAboveSeaLevel(const PieceCorner* corners, int n);

}  // namespace crustdens
