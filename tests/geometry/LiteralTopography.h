// A slow, literal land test and topography volume kept as the oracle for the fast ones. The cell's
// rectangle (the part the grid's surface covers: the nodes widened by half a spacing, flat beyond
// the outer nodes, never past a pole, global grids wrapped in longitude) is cut out of every grid
// triangle it touches by a general convex-polygon clipper; the pieces are fanned, every corner is
// converted with GeoToCartesian, and the triangle rules are written out in full. Everything is
// written out here apart from the fast code's.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/Angles.h"
#include "geometry/CellGeometry.h"
#include "geometry/GridTopography.h"
#include "grid/model/GridImport.h"

namespace crustdens::testing {

class LiteralTopography final : public TopographySource {
 public:
  // Corners made by the clipping closer to the boundary than this (metres) lie on it.
  static constexpr double kOnBoundary = 1e-6;

  LiteralTopography(double radius, const GridImport& grid, double cellSize = 1.0)
      : geometry_(radius), grid_(grid), size_(cellSize), dx_(grid.dx), dy_(grid.dy) {
    // Periodic: rows within the poles (half a row of slack) and one turn of columns, without or
    // with a repeated last column, each within a hundredth of a spacing. Such a grid's spacing is
    // one turn over its period, and rows from pole to pole take 180 degrees over their count.
    const double ymax = grid.ymin + (grid.ny - 1.0) * grid.dy;
    const bool poles = grid.ymin >= -90 - grid.dy / 2 && ymax <= 90 + grid.dy / 2;
    if (poles && std::fabs(grid.nx * grid.dx - 360) <= grid.dx / 100) period_ = grid.nx;
    if (poles && std::fabs((grid.nx - 1.0) * grid.dx - 360) <= grid.dx / 100) period_ = grid.nx - 1;
    if (period_ > 0) dx_ = 360.0 / period_;
    if (poles && std::fabs(grid.ny * grid.dy - 180) <= grid.dy / 100) dy_ = 180.0 / grid.ny;
    if (poles && std::fabs((grid.ny - 1.0) * grid.dy - 180) <= grid.dy / 100) dy_ = 180.0 / (grid.ny - 1.0);
  }

  // The covered part of the cell in node-index units; empty (u0 >= u1) when there is none.
  struct Rect {
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    bool Empty() const { return !(u0 < u1 && v0 < v1); }
  };

  Rect Covered(double lon, double lat) const {
    auto onNode = [](double q) {
      const double r = std::round(q);
      return std::fabs(q - r) <= 1e-9 ? r : q;
    };
    double west = lon - size_ / 2;
    if (period_ > 0) {
      if (!std::isfinite(west)) return {};
      while (west < grid_.xmin) west += 360;
      while (west >= grid_.xmin + 360) west -= 360;
    }
    Rect r{onNode((west - grid_.xmin) / dx_), onNode((west + size_ - grid_.xmin) / dx_),
           onNode((lat - size_ / 2 - grid_.ymin) / dy_), onNode((lat + size_ / 2 - grid_.ymin) / dy_)};
    if (period_ == 0) {
      r.u0 = std::max(r.u0, -0.5);
      r.u1 = std::min(r.u1, grid_.nx - 0.5);
    }
    r.v0 = std::max({r.v0, -0.5, onNode((-90 - grid_.ymin) / dy_)});
    r.v1 = std::min({r.v1, grid_.ny - 0.5, onNode((90 - grid_.ymin) / dy_)});
    return r;
  }

  bool CellHasLand(double lon, double lat) const override {
    bool land = false;
    ForEachPiece(lon, lat, [&](const std::vector<Corner>& polygon, bool) {
      for (const Corner& c : polygon) land |= c.e > (c.made ? kOnBoundary : 0);
    });
    return land;
  }

  double TopographyVolume(double lon, double lat, double b) const override { return Volume(lon, lat, b); }

  // Height by height, every piece (whole squares' triangles too) with the piece formula.
  void SurfaceVolumes(double lon, double lat, const SurfaceLevels& levels,
                      LevelVolumes& volumes) const override {
    volumes.fill(0.0);
    for (int l = 0; l < levels.count; ++l)
      volumes[static_cast<std::size_t>(l)] = PieceVolume(lon, lat, levels.b[static_cast<std::size_t>(l)]);
  }

  // Every triangle, whole or cut by the cell's edges (then the pieces fanned from the corner where
  // u + 2 v is least, corners made by the clipping within a micrometre of b at b), cut where its
  // heights reach b (each crossing on its edge's boundary chord, as EdgeCrossing finds it) and
  // taken as the solid between its surface and the boundary triangle, in long double. (Whole
  // triangles used to take Clipped's arithmetic, whose difference of two tetrahedra rounds to
  // some 1e-5 of a triangle: no oracle for a volume exact to rounding.)
  double Volume(double lon, double lat, double b) const {
    long double sum = 0.0;
    ForEachPiece(lon, lat, [&](std::vector<Corner> polygon, bool) { sum += Fan(polygon, b); });
    return static_cast<double>(sum);
  }
  double PieceVolume(double lon, double lat, double b) const { return Volume(lon, lat, b); }

  // The sum of |det(d1, d2, d3)| of the fanned pieces of the cell, in long double: a flat relief
  // at height h above b holds this times ((R + h)^3 - (R + b)^3) / 6.
  long double SolidAngle(double lon, double lat) const {
    long double sum = 0.0;
    ForEachPiece(lon, lat, [&](std::vector<Corner> polygon, bool) {
      std::rotate(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(FanStart(polygon)),
                  polygon.end());
      for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
        sum += Det(RayOf(polygon[0]), RayOf(polygon[k]), RayOf(polygon[k + 1]));
    });
    return sum;
  }

  // The part above b of the triangle of corners at (lon, lat) with heights e, as Volume takes a
  // triangle.
  static long double Triangle(double radius, const double (&lon)[3], const double (&lat)[3],
                              const double (&e)[3], double b) {
    std::vector<Corner> t;
    for (int k = 0; k < 3; ++k) t.push_back({0, 0, lon[k], lat[k], e[k]});
    return AboveBoundary(radius, t, b);
  }

  // One triangle between its surface and height b, clipped where b cuts it.
  static double Clipped(double rb, double b, const CellPoint (&s)[3], const CellPoint (&bp)[3]) {
    const CellPoint &s1 = s[0], &s2 = s[1], &s3 = s[2];
    const CellPoint &b1 = bp[0], &b2 = bp[1], &b3 = bp[2];
    if (VectorLength(s1) >= rb && VectorLength(s2) >= rb && VectorLength(s3) >= rb)
      return FrustumVolume(s1, s2, s3, b1, b2, b3);
    if (VectorLength(s1) <= rb && VectorLength(s2) <= rb && VectorLength(s3) <= rb) return 0.0;
    const double e1 = s1.elevation, e2 = s2.elevation, e3 = s3.elevation;
    // A corner exactly at b is its own crossing point.
    for (int z = 0; z < 3; ++z) {
      if (s[z].elevation != b) continue;
      bool anyBelow = false, anyAbove = false;
      for (const CellPoint& c : s) {
        anyBelow |= c.elevation < b;
        anyAbove |= c.elevation > b;
      }
      if (!anyBelow) return FrustumVolume(s1, s2, s3, b1, b2, b3);
      if (!anyAbove) return 0.0;
      const int a = s[(z + 1) % 3].elevation > b ? (z + 1) % 3 : (z + 2) % 3;
      const int l = 3 - z - a;
      CellPoint x = s[z];
      EdgeCrossing(s[a], s[l], bp[a], bp[l], x);
      return FrustumVolume(s[z], s[a], x, bp[z], bp[a], x);
    }
    CellPoint x12, x23, x13;
    const bool f12 = EdgeCrossing(s1, s2, b1, b2, x12);
    const bool f23 = EdgeCrossing(s2, s3, b2, b3, x23);
    const bool f13 = EdgeCrossing(s1, s3, b1, b3, x13);
    double v = 0.0;
    if (f12 && f23 && !f13) {
      if (e2 >= b) v += FrustumVolume(x12, s2, x23, x12, b2, x23);
      if (e3 >= b) v += FrustumVolume(x12, x23, s3, x12, x23, b3);
      if (e3 >= b && e1 >= b) v += FrustumVolume(x12, s3, s1, x12, b3, b1);
    }
    if (f12 && !f23 && f13) {
      if (e1 >= b) v += FrustumVolume(x12, x13, s1, x12, x13, b1);
      if (e3 >= b && e2 >= b) v += FrustumVolume(x12, s2, s3, x12, b2, b3);
      if (e3 >= b) v += FrustumVolume(x12, s3, x13, x12, b3, x13);
    }
    if (!f12 && f23 && f13) {
      if (e3 >= b) v += FrustumVolume(x23, s3, x13, x23, b3, x13);
      if (e1 >= b) v += FrustumVolume(x23, x13, s1, x23, x13, b1);
      if (e1 >= b && e2 >= b) v += FrustumVolume(x23, s1, s2, x23, b1, b2);
    }
    return v;
  }

 private:
  // A polygon corner: node-index units, degrees, elevation; all linear along the edges. made: cut
  // out of an edge, not a grid node.
  struct Corner {
    double u, v, lon, lat, e;
    bool made = false;
  };

  static std::size_t FanStart(const std::vector<Corner>& polygon) {
    std::size_t first = 0;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
      if (polygon[k].u + 2 * polygon[k].v < polygon[first].u + 2 * polygon[first].v) first = k;
    }
    return first;
  }

  // A piece fanned from the corner where u + 2 v is least, made corners within a micrometre of b
  // at b, each triangle of the fan above b.
  long double Fan(std::vector<Corner> polygon, double b) const {
    const std::size_t first = FanStart(polygon);
    for (Corner& c : polygon) {
      if (c.made && std::fabs(c.e - b) <= kOnBoundary) c.e = b;
    }
    std::rotate(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(first), polygon.end());
    long double sum = 0;
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
      sum += AboveBoundary(geometry_.Radius(), {polygon[0], polygon[k], polygon[k + 1]}, b);
    return sum;
  }

  // Keeps the part of the polygon where a u + c v <= limit.
  static std::vector<Corner> ClipHalfPlane(const std::vector<Corner>& polygon, double a, double c,
                                           double limit) {
    std::vector<Corner> out;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
      const Corner& p = polygon[(k + polygon.size() - 1) % polygon.size()];
      const Corner& q = polygon[k];
      const double dp = a * p.u + c * p.v - limit, dq = a * q.u + c * q.v - limit;
      auto cut = [&] {
        const double f = dp / (dp - dq);
        return Corner{p.u + f * (q.u - p.u),       p.v + f * (q.v - p.v), p.lon + f * (q.lon - p.lon),
                      p.lat + f * (q.lat - p.lat), p.e + f * (q.e - p.e), true};
      };
      // A corner on the line is kept and makes no new one.
      if ((dp > 0 && dq < 0) || (dp < 0 && dq > 0)) out.push_back(cut());
      if (dq <= 0) out.push_back(q);
    }
    return out;
  }

  // Calls f with the clipped part of every triangle without a blank corner that the cell's
  // covered part touches, and whether its square lies wholly inside that part.
  template <typename F>
  void ForEachPiece(double lon, double lat, F f) const {
    const Rect r = Covered(lon, lat);
    if (r.Empty()) return;
    for (long long iy = static_cast<long long>(std::floor(r.v0)); iy < std::ceil(r.v1); ++iy) {
      for (long long ix = static_cast<long long>(std::floor(r.u0)); ix < std::ceil(r.u1); ++ix) {
        // As the squares place their corners: the east and north ones a spacing on.
        const double xA = ((3600 * dx_) * ix + 3600 * grid_.xmin) * (1.0 / 3600), xB = xA + dx_;
        const double yA = ((3600 * dy_) * iy + 3600 * grid_.ymin) * (1.0 / 3600), yB = yA + dy_;
        const auto u = static_cast<double>(ix), v = static_cast<double>(iy);
        const Corner sw{u, v, xA, yA, Node(ix, iy)}, nw{u, v + 1, xA, yB, Node(ix, iy + 1)};
        const Corner se{u + 1, v, xB, yA, Node(ix + 1, iy)}, ne{u + 1, v + 1, xB, yB, Node(ix + 1, iy + 1)};
        for (const std::vector<Corner>& triangle :
             {std::vector<Corner>{sw, nw, se}, std::vector<Corner>{nw, ne, se}}) {
          bool blank = false;
          for (const Corner& c : triangle) blank |= !(c.e < kSurferBlank);
          if (blank) continue;
          std::vector<Corner> piece = ClipHalfPlane(triangle, -1, 0, -r.u0);
          piece = ClipHalfPlane(piece, 1, 0, r.u1);
          piece = ClipHalfPlane(piece, 0, -1, -r.v0);
          piece = ClipHalfPlane(piece, 0, 1, r.v1);
          // Pieces of a 1e-12 of a square or less are slivers of rounding (a cell corner on the
          // square's diagonal) and left out.
          const bool whole = u >= r.u0 && u + 1 <= r.u1 && v >= r.v0 && v + 1 <= r.v1;
          if (piece.size() >= 3 && Area(piece) > 1e-12) f(piece, whole);
        }
      }
    }
  }

  // The shoelace formula, in squares.
  static double Area(const std::vector<Corner>& polygon) {
    double twice = 0;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
      const Corner &p = polygon[k], &q = polygon[(k + 1) % polygon.size()];
      twice += (p.u - polygon[0].u) * (q.v - polygon[0].v) - (q.u - polygon[0].u) * (p.v - polygon[0].v);
    }
    return std::fabs(twice) / 2;
  }

  // Node of window column ix and row iy: past the last column of a periodic grid the column a
  // turn back; beyond the outer nodes the outer ones.
  double Node(long long ix, long long iy) const {
    long long column = ix >= static_cast<long long>(grid_.nx) && period_ > 0 ? ix - period_ : ix;
    column = std::clamp<long long>(column, 0, grid_.nx - 1);
    const long long row = std::clamp<long long>(iy, 0, grid_.ny - 1);
    return grid_.data[column][row];
  }

  struct Ray {
    long double x, y, z, e;
  };
  // The unit direction of a corner's longitude and latitude, as every conversion gives it.
  static Ray RayOf(const Corner& c) {
    const double p = AzimuthRadians(c.lon), q = ColatitudeRadians(c.lat);
    const double x = std::sin(q) * std::cos(p), y = std::sin(q) * std::sin(p), z = std::cos(q);
    return Ray{x, y, z, c.e};
  }
  static long double Det(const Ray& a, const Ray& c, const Ray& d) {
    const long double ux = c.x - a.x, uy = c.y - a.y, uz = c.z - a.z;
    const long double vx = d.x - a.x, vy = d.y - a.y, vz = d.z - a.z;
    return std::fabs((uy * vz - uz * vy) * a.x + (uz * vx - ux * vz) * a.y + (ux * vy - uy * vx) * a.z);
  }

  // The piece of triangle t above height b, each corner on its ray: the unit directions of their
  // longitudes and latitudes, the corners where an edge's surface meets its boundary chord (the
  // heights reach b at the fraction f of the edge; the surface point there is
  // (1 - f)(R + e_p) d_p + f (R + e_q) d_q, on the chord at (R + b)(d_p + g (d_q - d_p)) with
  // g = f (R + e_q) / (R + b)).
  static long double AboveBoundary(double radius, const std::vector<Corner>& t, double b) {
    const long double R = radius, rb = R + b;
    std::vector<Ray> kept;
    for (std::size_t k = 0; k < 3; ++k) {
      const Ray p = RayOf(t[(k + 2) % 3]), q = RayOf(t[k]);
      const long double dp = p.e - b, dq = q.e - b;
      if ((dp > 0 && dq < 0) || (dp < 0 && dq > 0)) {
        const long double f = dp / (dp - dq), g = f * (R + q.e) / rb;
        kept.push_back({p.x + g * (q.x - p.x), p.y + g * (q.y - p.y), p.z + g * (q.z - p.z), b});
      }
      if (dq >= 0) kept.push_back(q);
    }
    long double volume = 0;
    for (std::size_t k = 1; k + 1 < kept.size(); ++k) {
      const Ray &a = kept[0], &c = kept[k], &d = kept[k + 1];
      // (R + e1)(R + e2)(R + e3) - (R + b)^3 from the heights above b.
      const long double h1 = a.e - b, h2 = c.e - b, h3 = d.e - b;
      const long double cube = rb * rb * (h1 + h2 + h3) + rb * (h1 * h2 + h1 * h3 + h2 * h3) + h1 * h2 * h3;
      volume += Det(a, c, d) * cube / 6;
    }
    return volume;
  }

  CellGeometry geometry_;
  const GridImport& grid_;
  double size_;
  double dx_, dy_;
  long long period_ = 0;
};

// The fast volume against the literal one: within 1e-12 (the same solids, the literal one's in
// long double).
inline bool SameVolume(double fast, double literal, bool /*clipped*/ = true) {
  return std::fabs(fast - literal) <= 1e-12 * std::fabs(literal);
}

}  // namespace crustdens::testing
