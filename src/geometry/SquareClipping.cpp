// Clipping the grid triangles that a cell's edges cut, and the volumes and land of the pieces.
#include "geometry/SquareClipping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "geometry/Angles.h"
#include "geometry/StripPieces.h"
#include "geometry/StripSolids.h"
#include "geometry/TriangleVolume.h"
#include "grid/model/GridImport.h"

namespace crustdens {

namespace {

// False when the lower (SW, NW, SE) or upper (NW, NE, SE) triangle of a square adds nothing above
// b whatever its clipping: a corner is blank, or all lie surely below b.
bool CountsAbove(const SquareClipper::SquareNodes& nodes, bool upper, double b) {
  // The lower and upper triangles share the NW-SE diagonal, so nw serves as the second corner of
  // one and the first of the other. This is ClipTriangle's corner order too.
  const float e1 = upper ? nodes.nw : nodes.sw, e2 = upper ? nodes.ne : nodes.nw, e3 = nodes.se;
  if (IsBlankNode(e1) || IsBlankNode(e2) || IsBlankNode(e3)) return false;
  // The margin is taken off b before the cast to float, so a triangle with one corner at or just
  // under b still counts and goes on to the exact cut.
  const auto below = static_cast<float>(b - kSurelyBelow);
  return !(e1 < below && e2 < below && e3 < below);
}

using Ray = PieceRay;

double TripleProduct(const Ray& a, const Ray& b, const Ray& c) {
  return PieceTripleProduct(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
}

double CubeDifference(double radius, double e1, double e2, double e3, double b) {
  // R + e is split into (R + b) + (e - b), so the heights enter as small differences from b and
  // not as sums near the radius; a corner at b enters as exactly 0.
  return PieceCubeDifference(radius + b, e1 - b, e2 - b, e3 - b);
}

}  // namespace

// Needs p and q strictly on opposite sides of b: then dp - dq is not 0 and f lies between 0 and 1.
// With r = 6371000, dp = 100 and dq = -100, f is 0.5 and g is 0.5 (1 - 100 / 6371000) =
// 0.49999215, a little nearer to p, the higher end.
PieceRay ChordCrossing(double r, double b, const PieceRay& p, const PieceRay& q) {
  const double dp = p.e - b, dq = q.e - b;
  const double f = dp / (dp - dq);
  // The surface line (R + e_p) d_p .. (R + e_q) d_q reaches the chord r d_p .. r d_q at the fraction
  // f of the heights, where it is r (d_p + g (d_q - d_p)) with g = f (r + dq) / r: the crossing's
  // ray is that point of the chord over r, at height b.
  const double g = f + f * (dq / r);
  return {p.x + g * (q.x - p.x), p.y + g * (q.y - p.y), p.z + g * (q.z - p.z), b};
}

// Clips the triangle against height b in one walk around its edges, then fans what is left.
// Heights 100, -50, -50 at b = 0 give crossing, corner, crossing: one piece. Two corners above b
// give four rays and two pieces, the most there can be, as two crossings mean that at least one
// corner is dropped. With all three below, n stays 0 and nothing is added.
void AddPieceAboveLevel(double radius, double b, const PieceRay (&t)[3], double& sum) {
  const double r = radius + b;
  Ray kept[4];
  int n = 0;
  for (int k = 0; k < 3; ++k) {
    const Ray& p = t[(k + 2) % 3];
    const Ray& q = t[k];
    const double dp = p.e - b, dq = q.e - b;
    // Strict on both sides, while the next test keeps a height equal to b: a corner at b goes in
    // once, as itself, and makes no crossing. The crossing comes before q so that the rays stay in
    // order around the piece.
    if ((dp > 0.0 && dq < 0.0) || (dp < 0.0 && dq > 0.0)) kept[n++] = ChordCrossing(r, b, p, q);
    if (dq >= 0.0) kept[n++] = q;
  }
  for (int k = 1; k + 1 < n; ++k) {
    sum += TripleProduct(kept[0], kept[k], kept[k + 1]) *
           CubeDifference(radius, kept[0].e, kept[k].e, kept[k + 1].e, b) * (1.0 / 6.0);
  }
}

namespace {

// The fan from the first ray.
void AddFan(double radius, double b, const Ray* rays, int n, double& sum) {
  // n rays give n - 2 triangles; fewer than three give none, which is how an empty strip triangle
  // (n = 0) passes through here without a test.
  for (int k = 1; k + 1 < n; ++k) AddPieceAboveLevel(radius, b, {rays[0], rays[k], rays[k + 1]}, sum);
}

// The corner where u + 2 v is least: the fan's first.
int FanStart(const PieceCorner* corners, int n) {
  // On a tie the earlier corner stays first. In a whole square's lower triangle SW, NW, SE score
  // 0, 2, 1 above the square's own offset, so the fan starts at SW; in the upper one NW, NE, SE
  // score 2, 3, 1, so it starts at SE.
  int first = 0;
  for (int k = 1; k < n; ++k) {
    if (corners[k].u + 2.0 * corners[k].v < corners[first].u + 2.0 * corners[first].v) first = k;
  }
  return first;
}

}  // namespace

SquareAngles::SquareAngles(const GridLattice& lattice, std::int64_t windowColumns) {
  // For count squares from index -1: the angle of the low edge at the node's position, and of the
  // high edge one spacing further.
  const auto fill = [](double origin, double spacing, std::int64_t count, double (*radians)(double),
                       std::vector<double>& lowFirst, std::vector<double>& lowSecond,
                       std::vector<double>& highFirst, std::vector<double>& highSecond, bool cosineFirst) {
    const auto n = static_cast<std::size_t>(count);
    for (auto* v : {&lowFirst, &lowSecond, &highFirst, &highSecond}) v->resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      // Slot k holds square k - 1, so slot 0 is square -1; the accessors' + 1 undoes the shift.
      const double low = NodePosition(origin, spacing, static_cast<std::int64_t>(k) - 1);
      // The high edge is low + spacing, not the next node's own position, which can round
      // differently. SquareCorners forms xB and yB by the same sum, so a corner's degrees and its
      // tabled angles belong together.
      const double a = radians(low), b = radians(low + spacing);
      lowFirst[k] = cosineFirst ? std::cos(a) : std::sin(a);
      lowSecond[k] = cosineFirst ? std::sin(a) : std::cos(a);
      highFirst[k] = cosineFirst ? std::cos(b) : std::sin(b);
      highSecond[k] = cosineFirst ? std::sin(b) : std::cos(b);
    }
  };
  // windowColumns + 1 entries cover columns -1 to windowColumns - 1. The azimuth tables come
  // cosine first; the colatitude tables below come sine first, hence the last argument.
  fill(lattice.xmin, lattice.dx, windowColumns + 1, AzimuthRadians, westCos_, westSin_, eastCos_, eastSin_,
       true);
  fill(lattice.ymin, lattice.dy, lattice.ny + 1, ColatitudeRadians, southSin_, southCos_, northSin_,
       northCos_, false);
}

// A small ring of results: a hit needs the very same double, and a miss is computed and overwrites
// the entry stored longest ago, however recently that one was used. It changes state behind the
// clipper's const methods, one reason why a clipper must not be shared between threads.
void SquareClipper::AngleMemo::CosSin(double radians, double& c, double& s) {
  for (int k = 0; k < kEntries; ++k) {
    // The set_ flag matters for an angle of 0: the empty entries hold angle 0 with cosine 0, and
    // would otherwise be returned for it.
    if (set_[k] && angle_[k] == radians) {
      c = cos_[k];
      s = sin_[k];
      return;
    }
  }
  c = std::cos(radians);
  s = std::sin(radians);
  const int k = next_;
  next_ = (next_ + 1) % kEntries;
  angle_[k] = radians;
  cos_[k] = c;
  sin_[k] = s;
  set_[k] = true;
}

CornerAngles SquareClipper::MadeAngles(double lon, double lat, const CornerEnd& p, const CornerEnd& q) const {
  CornerAngles a;
  // Exact comparison is enough here: on an edge along a meridian q.lon - p.lon is 0, so the
  // interpolated longitude is p.lon to the bit. The corner then takes the tabled values, not those
  // of a fresh cosine that could differ in the last place. Latitude is handled the same way below,
  // on its own.
  if (lon == p.lon || lon == q.lon) {
    const CornerAngles& same = lon == p.lon ? p.angles : q.angles;
    a.cosP = same.cosP;
    a.sinP = same.sinP;
  } else {
    azimuths_.CosSin(AzimuthRadians(lon), a.cosP, a.sinP);
  }
  if (lat == p.lat || lat == q.lat) {
    const CornerAngles& same = lat == p.lat ? p.angles : q.angles;
    a.sinT = same.sinT;
    a.cosT = same.cosT;
  } else {
    colatitudes_.CosSin(ColatitudeRadians(lat), a.cosT, a.sinT);
  }
  return a;
}

SquareClipper::SquareClipper(double radius, const GridLattice& lattice, const SquareAngles& angles,
                             const CellWindow& window, const StripSolids* solids)
    : radius_(radius), lattice_(lattice), angles_(angles), window_(window), solids_(solids) {
  // Without solids every commonCut_ flag stays false, and the other methods test that flag before
  // they use solids_.
  if (!solids_) return;
  // The places must stand in the order of CellSide (west, east, south, north), as the index is
  // passed on as the side number.
  const double places[4] = {window.u0, window.u1, window.v0, window.v1};
  for (int side = 0; side < 4; ++side) commonCut_[side] = solids_->OnCommonCut(side, places[side]);
}

// dp and dq must have strictly opposite signs, which ClipSide checks. An edge from u = 3 to u = 4
// cut at 3.25 with the upper side kept has dp = -0.25 and dq = 0.75, so f = 0.25 and u = 3.25.
PieceCorner SquareClipper::Cut(const PieceCorner& p, const PieceCorner& q, double dp, double dq) const {
  const double f = dp / (dp - dq);
  PieceCorner c;
  c.made = true;
  // Only an edge between two nodes can be described by node numbers and a fraction. If an end was
  // itself made by an earlier side, p and q stay -1, and Strip reads that as a shape it cannot
  // reuse.
  if (!p.made && !q.made) {
    c.p = p.node;
    c.q = q.node;
    c.f = f;
  }
  c.u = p.u + f * (q.u - p.u);
  c.v = p.v + f * (q.v - p.v);
  c.lon = p.lon + f * (q.lon - p.lon);
  c.lat = p.lat + f * (q.lat - p.lat);
  c.e = p.e + f * (q.e - p.e);
  // A corner made on an edge along a node line keeps that line's angles.
  c.angles = MadeAngles(c.lon, c.lat, {p.lon, p.lat, p.angles}, {q.lon, q.lat, q.angles});
  return c;
}

// One side of the rectangle cuts the polygon: corners on the kept side stay, and where an edge
// runs from one side strictly to the other a corner is made on the side line. A corner on the
// line is kept and makes none, so no corner is doubled.
int SquareClipper::ClipSide(const PieceCorner* in, int n, PieceCorner* out, bool vertical, bool keepAbove,
                            double limit) const {
  // The distance is positive on the kept side whichever side of the cell is cutting, so one set of
  // sign tests serves all four.
  auto distance = [&](const PieceCorner& c) {
    const double place = vertical ? c.u : c.v;
    return keepAbove ? place - limit : limit - place;
  };
  int m = 0;
  for (int k = 0; k < n; ++k) {
    // The edge runs from the previous corner to q, wrapping from the first back to the last. Since
    // corners are written while the input is still being read, in and out must be different
    // arrays. A side adds at most one corner to a convex polygon, so 3 corners and four sides stay
    // within kMaxPieceCorners.
    const PieceCorner& p = in[(k + n - 1) % n];
    const PieceCorner& q = in[k];
    const double dp = distance(p), dq = distance(q);
    if ((dp > 0.0 && dq < 0.0) || (dp < 0.0 && dq > 0.0)) out[m++] = Cut(p, q, dp, dq);
    if (dq >= 0.0) out[m++] = q;
  }
  return m;
}

void SquareClipper::SquareCorners(std::int64_t ix, std::int64_t iy, const SquareNodes& nodes,
                                  PieceCorner (&corners)[4]) const {
  // ix must lie in the tables' range, from -1 to windowColumns - 1, and iy from -1 to ny - 1, as
  // the angles are read without a check.
  const double xA = NodePosition(lattice_.xmin, lattice_.dx, ix), xB = xA + lattice_.dx;
  const double yA = NodePosition(lattice_.ymin, lattice_.dy, iy), yB = yA + lattice_.dy;
  const SquareAngles& t = angles_;
  const auto x = static_cast<double>(ix), y = static_cast<double>(iy);
  const double westCos = t.WestCos()[ix], westSin = t.WestSin()[ix];
  const double eastCos = t.EastCos()[ix], eastSin = t.EastSin()[ix];
  const double southSin = t.SouthSin()[iy], southCos = t.SouthCos()[iy];
  const double northSin = t.NorthSin()[iy], northCos = t.NorthCos()[iy];
  corners[0] = {x, y, xA, yA, nodes.sw, {westCos, westSin, southSin, southCos}};
  corners[1] = {x, y + 1.0, xA, yB, nodes.nw, {westCos, westSin, northSin, northCos}};
  corners[2] = {x + 1.0, y, xB, yA, nodes.se, {eastCos, eastSin, southSin, southCos}};
  corners[3] = {x + 1.0, y + 1.0, xB, yB, nodes.ne, {eastCos, eastSin, northSin, northCos}};
}

int SquareClipper::ClipTriangle(std::int64_t ix, std::int64_t iy, const SquareNodes& nodes, bool upper,
                                PieceCorner (&out)[kMaxPieceCorners]) const {
  PieceCorner square[4];
  SquareCorners(ix, iy, nodes, square);
  const auto x = static_cast<double>(ix), y = static_cast<double>(iy);
  const PieceCorner &sw = square[0], &nw = square[1], &se = square[2], &ne = square[3];
  // Both triangles run the same way round in (u, v). The node numbers set next are positions in
  // this list, not in the square's, and StripRays and AddStripVolume look nodes up by the same
  // order.
  PieceCorner a[kMaxPieceCorners] = {upper ? nw : sw, upper ? ne : nw, se};
  for (int k = 0; k < 3; ++k) a[k].node = k;
  PieceCorner b[kMaxPieceCorners];
  int n = 3;
  // The two buffers take turns as input and output; after each swap from holds the latest polygon,
  // so the copy at the end works for any number of cuts.
  PieceCorner* from = a;
  PieceCorner* to = b;
  const CellWindow& w = window_;
  auto side = [&](bool vertical, bool keepAbove, double limit) {
    n = ClipSide(from, n, to, vertical, keepAbove, limit);
    std::swap(from, to);
  };
  // Strict comparisons skip a side that merely touches the square's border, so a square wholly
  // inside comes out with its nodes unchanged. The sides go in a fixed order, and once nothing is
  // left the others are passed over.
  if (x < w.u0) side(true, true, w.u0);
  if (x + 1.0 > w.u1 && n > 0) side(true, false, w.u1);
  if (y < w.v0 && n > 0) side(false, true, w.v0);
  if (y + 1.0 > w.v1 && n > 0) side(false, false, w.v1);
  for (int k = 0; k < n; ++k) out[k] = from[k];
  return n;
}

const StripShape& SquareClipper::Strip(int side, std::int64_t ix, std::int64_t iy) const {
  StripShape& shape = strips_[side];
  // The shape is made from the first square asked for on this side and returned for all later
  // ones, whatever their ix and iy. That holds because the cell's edge cuts each square of the
  // strip at the same fraction.
  if (shape.ready) return shape;
  shape.ready = true;
  for (bool upper : {false, true}) {
    PieceCorner piece[kMaxPieceCorners];
    // The elevations are all 0: the shape depends on u and v alone, and each square brings its own
    // nodes later.
    const int n = ClipTriangle(ix, iy, SquareNodes{}, upper, piece);
    StripTriangle& t = shape.triangles[upper];
    if (n < 3 || PolygonArea(piece, n) <= kNegligibleArea) continue;
    t.n = n;
    // The corners are stored already turned to the fan's order, so users can take corner 0 as the
    // fan's first. The choice suits the whole strip, as moving to another square adds the same
    // amount to every corner's u + 2 v.
    const int first = FanStart(piece, n);
    for (int k = 0; k < n; ++k) {
      const PieceCorner& p = piece[(first + k) % n];
      // A single side makes corners on edges between nodes only; anything else is clipped square
      // by square.
      if (p.node < 0 && p.p < 0) shape.general = true;
      StripCorner& c = t.corners[k];
      c.node = p.node;
      c.p = p.p;
      c.q = p.q;
      c.f = p.f;
    }
  }
  return shape;
}

void SquareClipper::StripRays(const StripTriangle& triangle, bool upper, std::int64_t ix, std::int64_t iy,
                              const SquareNodes& nodes, double b, PieceRay (&rays)[kMaxPieceCorners]) const {
  PieceCorner square[4];
  SquareCorners(ix, iy, nodes, square);
  // The triangle's nodes, as ClipTriangle takes them.
  const PieceCorner* const corner[3] = {&square[upper ? 1 : 0], &square[upper ? 3 : 1], &square[2]};
  for (int k = 0; k < triangle.n; ++k) {
    const StripCorner& c = triangle.corners[k];
    if (c.node >= 0) {
      rays[k] = RayOf(corner[c.node]->angles, corner[c.node]->e);
      continue;
    }
    // As Cut makes the corner, to the bit.
    const PieceCorner &p = *corner[c.p], &q = *corner[c.q];
    const double lon = p.lon + c.f * (q.lon - p.lon), lat = p.lat + c.f * (q.lat - p.lat);
    double e = p.e + c.f * (q.e - p.e);
    // Only a made corner is moved onto b; the node branch above has already gone on with the
    // node's own elevation.
    if (std::fabs(e - b) <= kOnBoundary) e = b;
    const CornerAngles a = MadeAngles(lon, lat, {p.lon, p.lat, p.angles}, {q.lon, q.lat, q.angles});
    rays[k] = RayOf(a, e);
  }
}

// Used when no solid angles are at hand: every ray is formed, and AddPieceAboveLevel sorts out
// pieces above, across and below b.
void SquareClipper::AddStripVolume(const StripShape& shape, std::int64_t ix, std::int64_t iy,
                                   const SquareNodes& nodes, double b, double& sum) const {
  for (bool upper : {false, true}) {
    if (!CountsAbove(nodes, upper, b)) continue;
    const StripTriangle& triangle = shape.triangles[upper];
    Ray rays[kMaxPieceCorners];
    StripRays(triangle, upper, ix, iy, nodes, b, rays);
    AddFan(radius_, b, rays, triangle.n, sum);
  }
}

void SquareClipper::StripSolidsOf(const StripShape& shape, std::int64_t ix, std::int64_t iy,
                                  StripSolidAngles& solids) const {
  for (bool upper : {false, true}) {
    const StripTriangle& triangle = shape.triangles[upper];
    Ray rays[kMaxPieceCorners];
    // Only the directions are wanted, so the nodes and b are passed as 0. Entries of solids beyond
    // the triangle's own pieces are left as the caller had them.
    StripRays(triangle, upper, ix, iy, SquareNodes{}, 0.0, rays);
    for (int k = 1; k + 1 < triangle.n && k <= kMaxStripPieces; ++k)
      solids[upper][k - 1] = TripleProduct(rays[0], rays[k], rays[k + 1]);
  }
}

// Each piece as AddPieceAboveLevel weighs it: one wholly above b (every corner at or above it) is
// its solid angle times the cube difference, one that b crosses is cut from its rays, one wholly
// below adds nothing.
void SquareClipper::AddStripVolume(const StripShape& shape, const StripSolidAngles& solids, std::int64_t ix,
                                   std::int64_t iy, const SquareNodes& nodes, double b, double& sum) const {
  for (bool upper : {false, true}) {
    if (!CountsAbove(nodes, upper, b)) continue;
    const StripTriangle& triangle = shape.triangles[upper];
    const double node[3] = {upper ? nodes.nw : nodes.sw, upper ? nodes.ne : nodes.nw, nodes.se};
    double e[kMaxPieceCorners];
    for (int k = 0; k < triangle.n; ++k) {
      const StripCorner& c = triangle.corners[k];
      if (c.node >= 0) {
        e[k] = node[c.node];
        continue;
      }
      // Same expression and same snap to b as in StripRays, so the tests below see the heights
      // that the rays would carry, without any sine or cosine.
      e[k] = node[c.p] + c.f * (node[c.q] - node[c.p]);
      if (std::fabs(e[k] - b) <= kOnBoundary) e[k] = b;
    }
    // The first pass adds pieces until it meets one that b crosses, then stops; the second starts
    // adding at that piece. If piece 1 is wholly above and piece 2 is crossed, pass one adds piece
    // 1 and pass two adds just piece 2. No piece is counted twice, and the order of the additions
    // stays that of the fan.
    bool cut = false;
    for (int k = 1; k + 1 < triangle.n; ++k) {
      const double low = std::min({e[0], e[k], e[k + 1]});
      if (low >= b) {
        sum += solids[upper][k - 1] * CubeDifference(radius_, e[0], e[k], e[k + 1], b) * (1.0 / 6.0);
      } else if (std::max({e[0], e[k], e[k + 1]}) > b) {
        cut = true;
        break;
      }
    }
    if (!cut) continue;
    // Rare: b crosses a piece. The pieces after the first one it crosses, from their rays.
    Ray rays[kMaxPieceCorners];
    StripRays(triangle, upper, ix, iy, nodes, b, rays);
    bool crossed = false;
    for (int k = 1; k + 1 < triangle.n; ++k) {
      const double low = std::min({e[0], e[k], e[k + 1]});
      // Once set, crossed stays set, so pieces after the crossed one are added here too, including
      // those wholly above b that the first pass never reached.
      crossed |= low < b && std::max({e[0], e[k], e[k + 1]}) > b;
      if (crossed) AddPieceAboveLevel(radius_, b, {rays[0], rays[k], rays[k + 1]}, sum);
    }
  }
}

void SquareClipper::AddVolume(std::int64_t ix, std::int64_t iy, const SquareNodes& nodes, double b,
                              double& sum) const {
  // Most squares on a cell's edges lie under the boundary (the sea floor under the sea level of a
  // topo run): nothing to place.
  if (!CountsAbove(nodes, false, b) && !CountsAbove(nodes, true, b)) return;
  const CellWindow& w = window_;
  const auto x = static_cast<double>(ix), y = static_cast<double>(iy);
  const bool sides[4] = {x<w.u0, x + 1.0> w.u1, y<w.v0, y + 1.0> w.v1};
  // With exactly one cutting side the strip's shape applies, and the cheapest source that can
  // answer is used: prepared edge squares, then tabled solid angles, then the clipper's own cached
  // shape. A square cut by two or more sides, or by none, is clipped in full below.
  if (sides[0] + sides[1] + sides[2] + sides[3] == 1) {
    const int side = sides[0] ? 0 : sides[1] ? 1 : sides[2] ? 2 : 3;
    if (commonCut_[side]) {
      if (side <= kEastSide && AddPreparedEdge(side, ix, iy, nodes, b, sum)) return;
      if (const StripSolidAngles* solids = solids_->Solids(side, iy)) {
        AddStripVolume(*solids_->Shape(side), *solids, ix, iy, nodes, b, sum);
        return;
      }
    }
    const StripShape& shape = Strip(side, ix, iy);
    if (!shape.general) {
      AddStripVolume(shape, ix, iy, nodes, b, sum);
      return;
    }
  }
  for (bool upper : {false, true}) {
    if (!CountsAbove(nodes, upper, b)) continue;
    PieceCorner piece[kMaxPieceCorners];
    const int n = ClipTriangle(ix, iy, nodes, upper, piece);
    // PolygonArea gives 0 for fewer than three corners, so a triangle that misses the cell needs
    // no test of its own.
    if (PolygonArea(piece, n) > kNegligibleArea) AddPolygonVolume(radius_, b, piece, n, sum);
  }
}

void SquareClipper::AddRun(std::int64_t ix0, std::int64_t n, std::int64_t iy, const float* south,
                           const float* north, double b, double& sum) const {
  const CellWindow& w = window_;
  const auto y = static_cast<double>(iy);
  const bool atSouth = y < w.v0;
  const bool atNorth = y + 1.0 > w.v1;
  // Only the row is tested: for a run taken from the table, the caller must give squares that the
  // west and east edges do not cut. A row cut by both south and north, or by neither, gets -1 and
  // goes square by square through AddVolume.
  const int side = atSouth && !atNorth ? kSouthSide : atNorth && !atSouth ? kNorthSide : -1;
  const StripSolidAngles* solids = side >= 0 && commonCut_[side] ? solids_->Solids(side, iy) : nullptr;
  if (!solids) {
    for (std::int64_t k = 0; k < n; ++k)
      AddVolume(ix0 + k, iy, {south[k], north[k], south[k + 1], north[k + 1]}, b, sum);
    return;
  }
  const StripShape& shape = *solids_->Shape(side);
  const StripRecipe& recipe = solids_->Recipe(side);
  double volumes[2 * kMaxStripPieces * kStripRun];
  double slow[kStripRun];
  // Runs of at most kStripRun squares: n = 150 gives 64, 64 and 22. Neighbouring squares share
  // nodes, so the east pointers are the west ones moved on by one.
  for (std::int64_t c = 0; c < n; c += kStripRun) {
    const int m = static_cast<int>(std::min<std::int64_t>(kStripRun, n - c));
    const float* const nodes[4] = {south + c, north + c, south + c + 1, north + c + 1};
    // One set of solid angles serves every square of the row, hence the 0 where PrepareEdgeSquares
    // passes the spacing between its rows' sets.
    StripPieceVolumes(recipe, m, nodes, &(*solids)[0][0], 0, radius_, b, volumes, slow);
    for (int k = 0; k < m; ++k) {
      // A square marked slow is weighed whole by AddStripVolume, and its entries in volumes are
      // not used. Sums are taken square by square and piece by piece, as floating-point addition
      // in another order could change the last bits.
      if (slow[k] != 0.0) {
        const std::int64_t q = c + k;
        AddStripVolume(shape, *solids, ix0 + q, iy, {south[q], north[q], south[q + 1], north[q + 1]}, b, sum);
        continue;
      }
      for (int j = 0; j < recipe.count; ++j) sum += volumes[j * kStripRun + k];
    }
  }
}

std::int64_t SquareClipper::EdgeColumn(int side) const {
  // -2 lies below the lowest square column, -1, so it never equals the column of a real square.
  if (!commonCut_[side]) return -2;
  const CellWindow& w = window_;
  // For u0 = 3.25 the west edge cuts column 3; for u1 = 7.5 the east edge cuts column 8 - 1 = 7.
  return side == kWestSide ? static_cast<std::int64_t>(std::floor(w.u0))
                           : static_cast<std::int64_t>(std::ceil(w.u1)) - 1;
}

void SquareClipper::PrepareEdgeSquares(std::int64_t iy0, int rows, const EdgeNodes& nodes, double b) const {
  // Each call replaces the run prepared before it. Row, height and count are kept so that
  // AddPreparedEdge can tell whether a later request belongs to this run; rows past kEdgeRun are
  // not prepared and take AddVolume's other ways.
  edgeFirstRow_ = iy0;
  edgeRows_ = std::min(rows, kEdgeRun);
  edgeLevel_ = b;
  for (int side : {kWestSide, kEastSide}) {
    EdgeRun& run = edges_[side];
    // Cleared before the commonCut_ test, so a side that is skipped cannot answer with an earlier
    // run's results.
    std::fill(run.ready, run.ready + edgeRows_, false);
    if (!commonCut_[side]) continue;
    for (int c = 0; c < 4; ++c) std::copy(nodes[side][c], nodes[side][c] + edgeRows_, run.nodes[c]);
    // The rows' solid angles side by side; a row the table does not hold is left to AddVolume.
    double solids[kEdgeRun][2 * kMaxStripPieces];
    for (int r = 0; r < edgeRows_; ++r) {
      const StripSolidAngles* row = solids_->Solids(side, iy0 + r);
      // A row without solid angles gets zeros so that the run has defined input throughout; its
      // results are never read, as ready stays false.
      run.ready[r] = row != nullptr;
      if (row)
        std::copy(&(*row)[0][0], &(*row)[0][0] + 2 * kMaxStripPieces, solids[r]);
      else
        std::fill(solids[r], solids[r] + 2 * kMaxStripPieces, 0.0);
    }
    const float* const corner[4] = {nodes[side][0], nodes[side][1], nodes[side][2], nodes[side][3]};
    StripPieceVolumes(solids_->Recipe(side), edgeRows_, corner, &solids[0][0], 2 * kMaxStripPieces, radius_,
                      b, run.volumes, run.slow);
  }
}

bool SquareClipper::AddPreparedEdge(int side, std::int64_t ix, std::int64_t iy, const SquareNodes& nodes,
                                    double b, double& sum) const {
  const std::int64_t r = iy - edgeFirstRow_;
  // Before the first preparation edgeRows_ is 0, so every request is turned down here. When false
  // is returned sum has not been touched, and AddVolume can go on to another source.
  if (r < 0 || r >= edgeRows_ || b != edgeLevel_ || ix != EdgeColumn(side)) return false;
  const EdgeRun& run = edges_[side];
  const auto k = static_cast<std::size_t>(r);
  const auto same = [](float a, float b) {
    // Bits are compared, not values, so a NaN node matches itself and 0 does not match -0. A
    // mismatch costs time but not correctness, as the square is then weighed afresh.
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  };
  if (!run.ready[k] || !same(run.nodes[0][k], nodes.sw) || !same(run.nodes[1][k], nodes.nw) ||
      !same(run.nodes[2][k], nodes.se) || !same(run.nodes[3][k], nodes.ne))
    return false;
  if (run.slow[k] != 0.0) {
    // Solids cannot be null here: ready was set from the same lookup for this side and row.
    AddStripVolume(*solids_->Shape(side), *solids_->Solids(side, iy), ix, iy, nodes, b, sum);
    return true;
  }
  const StripRecipe& recipe = solids_->Recipe(side);
  for (int j = 0; j < recipe.count; ++j) sum += run.volumes[static_cast<std::size_t>(j) * kEdgeRun + k];
  return true;
}

void SquareClipper::AddVolumes(std::int64_t ix, std::int64_t iy, const SquareNodes& nodes,
                               const SurfaceLevels& levels, double* sums) const {
  // A triangle surely below the lowest height is below all of them, so one test spares the
  // clipping for every level.
  const double lowest = levels.Lowest();
  for (bool upper : {false, true}) {
    if (!CountsAbove(nodes, upper, lowest)) continue;
    PieceCorner piece[kMaxPieceCorners];
    const int n = ClipTriangle(ix, iy, nodes, upper, piece);
    if (n < 3 || PolygonArea(piece, n) <= kNegligibleArea) continue;
    const int first = FanStart(piece, n);
    Ray rays[kMaxPieceCorners];
    bool madeNearLevel = false;
    for (int k = 0; k < n; ++k) {
      const PieceCorner& c = piece[(first + k) % n];
      rays[k] = RayOf(c.angles, c.e);
      // Only made corners are tested, because AddPolygonVolume moves no others. If none is near a
      // level, the rays are the same at every height and can be shared.
      for (int l = 0; l < levels.count && c.made; ++l)
        madeNearLevel |= std::fabs(c.e - levels.b[static_cast<std::size_t>(l)]) <= kOnBoundary;
    }
    if (!madeNearLevel) {
      for (int k = 1; k + 1 < n; ++k)
        AddPieceAtLevels(radius_, {rays[0], rays[k], rays[k + 1]}, levels, sums);
      continue;
    }
    // A made corner within rounding of a height lies on it at that height alone: such pieces are
    // weighed height by height, as AddPolygonVolume weighs them.
    for (int l = 0; l < levels.count; ++l)
      AddPolygonVolume(radius_, levels.b[static_cast<std::size_t>(l)], piece, n, sums[l]);
  }
}

void AddPieceAtLevels(double radius, const PieceRay (&t)[3], const SurfaceLevels& levels, double* sums) {
  const double low = std::min({t[0].e, t[1].e, t[2].e}), high = std::max({t[0].e, t[1].e, t[2].e});
  // -1 can mark "not formed yet" because the solid angle is an absolute value. Heights 10, 20, 30
  // at levels 0, 15 and 40 use it at 0, are cut from the rays at 15 and are skipped at 40.
  double solid = -1.0;  // formed when first needed
  for (int l = 0; l < levels.count; ++l) {
    const double b = levels.b[static_cast<std::size_t>(l)];
    if (high <= b) continue;  // nothing above b (or a flat piece at b, which adds 0)
    if (low < b) {
      AddPieceAboveLevel(radius, b, t, sums[l]);
      continue;
    }
    if (solid < 0.0) solid = TripleProduct(t[0], t[1], t[2]);
    sums[l] += solid * CubeDifference(radius, t[0].e, t[1].e, t[2].e, b) * (1.0 / 6.0);
  }
}

bool SquareClipper::HasLand(std::int64_t ix, std::int64_t iy, const SquareNodes& nodes) const {
  for (bool upper : {false, true}) {
    const float e1 = upper ? nodes.nw : nodes.sw, e2 = upper ? nodes.ne : nodes.nw, e3 = nodes.se;
    if (IsBlankNode(e1) || IsBlankNode(e2) || IsBlankNode(e3)) continue;
    // Elevations inside a triangle lie between those of its nodes, so with no node above 0 there
    // is nothing to clip. The converse does not hold: the high node may lie outside the cell, so
    // the clipped part is tested as well.
    if (!(e1 > 0.0f || e2 > 0.0f || e3 > 0.0f)) continue;
    PieceCorner piece[kMaxPieceCorners];
    const int n = ClipTriangle(ix, iy, nodes, upper, piece);
    if (PolygonRisesAboveSeaLevel(piece, n)) return true;
  }
  return false;
}

void AddPolygonVolume(double radius, double b, const PieceCorner* corners, int n, double& sum) {
  if (n < 3) return;
  const int first = FanStart(corners, n);
  Ray rays[kMaxPieceCorners];
  for (int k = 0; k < n; ++k) {
    const PieceCorner& c = corners[(first + k) % n];
    // The height is moved for the ray alone; the corner itself is const, so the same polygon can
    // be weighed again at another b, as AddVolumes does.
    rays[k] = RayOf(c.angles, c.made && std::fabs(c.e - b) <= kOnBoundary ? b : c.e);
  }
  AddFan(radius, b, rays, n, sum);
}

double PolygonArea(const PieceCorner* corners, int n) {
  // From the first corner, so that corners on one line give exactly 0.
  double twice = 0.0;
  // Sums cross products of the differences from corner 0. For (0,0), (0,1), (1,0) twice is 0 * 0 -
  // 1 * 1 = -1 and the area 0.5; the absolute value makes the direction around the polygon
  // irrelevant. Fewer than three corners give 0.
  for (int k = 1; k + 1 < n; ++k) {
    const double au = corners[k].u - corners[0].u, av = corners[k].v - corners[0].v;
    const double bu = corners[k + 1].u - corners[0].u, bv = corners[k + 1].v - corners[0].v;
    twice += au * bv - av * bu;
  }
  return 0.5 * std::fabs(twice);
}

bool PolygonRisesAboveSeaLevel(const PieceCorner* corners, int n) {
  if (PolygonArea(corners, n) <= kNegligibleArea) return false;
  // Corners are enough: the elevation is linear over the piece, so its highest point is at one of
  // them. The test is strict, so a surface lying exactly at 0 is not land.
  for (int k = 0; k < n; ++k) {
    if (corners[k].e > (corners[k].made ? kOnBoundary : 0.0)) return true;
  }
  return false;
}

}  // namespace crustdens
