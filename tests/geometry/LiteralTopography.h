// A slow, literal land test and topography volume kept as the oracle for the fast ones: every
// corner converted with GeoToCartesian, two row buffers allocated per call, the triangle rules
// written out in full. The node window follows the same rules (whole cell, edges on nodes, outside
// cells empty, blank nodes add nothing, global grids wrapped in longitude), written out here
// apart from the fast code's.
#pragma once

#include <cmath>
#include <vector>

#include "geometry/CellGeometry.h"
#include "geometry/GridTopography.h"
#include "gridimport/GridImport.h"

namespace crustdens::testing {

class LiteralTopography final : public TopographySource {
 public:
  LiteralTopography(double radius, const GridImport& grid) : geometry_(radius), grid_(grid) {
    // Periodic: rows within the poles (half a row of slack) and one turn of columns, without or
    // with a repeated last column, each within a hundredth of a spacing.
    const double ymax = grid.ymin + (grid.ny - 1.0) * grid.dy;
    const bool poles = grid.ymin >= -90 - grid.dy / 2 && ymax <= 90 + grid.dy / 2;
    if (poles && std::fabs(grid.nx * grid.dx - 360) <= grid.dx / 100) period_ = grid.nx;
    if (poles && std::fabs((grid.nx - 1.0) * grid.dx - 360) <= grid.dx / 100) period_ = grid.nx - 1;
  }

  NodeWindow Window(double lon, double lat) const {
    auto index = [](double q) {
      const double r = std::round(q);
      return static_cast<long long>(std::fabs(q - r) <= 1e-9 ? r : std::floor(q));
    };
    double west = lon - 0.5;
    if (period_ > 0) {
      while (west < grid_.xmin) west += 360;
      while (west >= grid_.xmin + 360) west -= 360;
    }
    NodeWindow w;
    w.ix0 = index((west - grid_.xmin) / grid_.dx);
    w.ix1 = index((west + 1 - grid_.xmin) / grid_.dx);
    w.iy0 = index((lat - 0.5 - grid_.ymin) / grid_.dy);
    w.iy1 = index((lat + 0.5 - grid_.ymin) / grid_.dy);
    if (w.ix0 < 0) w.ix0 = 0;
    if (w.iy0 < 0) w.iy0 = 0;
    if (period_ == 0 && w.ix1 > static_cast<long long>(grid_.nx) - 1) w.ix1 = grid_.nx - 1;
    if (w.iy1 > static_cast<long long>(grid_.ny) - 1) w.iy1 = grid_.ny - 1;
    if (w.ix1 <= w.ix0 || w.iy1 <= w.iy0) return NodeWindow{};
    return w;
  }

  bool CellHasLand(double lon, double lat) const override {
    const NodeWindow w = Window(lon, lat);
    for (long long iy = w.iy0; iy < w.iy1; ++iy) {
      for (long long ix = w.ix0; ix < w.ix1; ++ix) {
        const double v = Node(ix, iy);
        if (v > 0 && v < kSurferBlank) return true;
      }
    }
    return false;
  }

  double TopographyVolume(double lon, double lat, double b) const override { return Volume(lon, lat, b); }

  double Volume(double lon, double lat, double b) const {
    const NodeWindow w = Window(lon, lat);
    const int n = static_cast<int>(std::ceil(1.0 / grid_.dx));
    std::vector<double> lower(n + 2), upper(n + 2);
    double sum = 0.0;
    for (long long iy = w.iy0; iy < w.iy1; ++iy) {
      for (long long k = 0; k <= w.ix1 - w.ix0; ++k) {
        lower[k] = Node(w.ix0 + k, iy);
        upper[k] = Node(w.ix0 + k, iy + 1);
      }
      for (long long ix = w.ix0; ix < w.ix1; ++ix) {
        const long long k = ix - w.ix0;
        const double yA = ((3600 * grid_.dy) * iy + 3600 * grid_.ymin) * (1.0 / 3600);
        const double yB = yA + grid_.dy;
        const double xA = ((3600 * grid_.dx) * ix + 3600 * grid_.xmin) * (1.0 / 3600);
        const double xB = xA + grid_.dx;
        if (yA < 90) sum += Triangle(xA, yA, lower[k], xA, yB, upper[k], xB, yA, lower[k + 1], b);
        if (yB > -90) sum += Triangle(xA, yB, upper[k], xB, yB, upper[k + 1], xB, yA, lower[k + 1], b);
      }
    }
    return sum;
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
  // Node of window column ix: past the last column of a periodic grid, the column a turn back.
  double Node(long long ix, long long iy) const {
    const long long column = ix >= static_cast<long long>(grid_.nx) ? ix - period_ : ix;
    return grid_.data[column][iy];
  }

  double Triangle(double x1, double y1, double e1, double x2, double y2, double e2, double x3, double y3,
                  double e3, double b) const {
    const double blank = kSurferBlank;
    if (!(e1 < blank) || !(e2 < blank) || !(e3 < blank)) return 0.0;
    CellPoint s[3] = {{x1, y1, 0, e1}, {x2, y2, 0, e2}, {x3, y3, 0, e3}};
    CellPoint bp[3];
    for (int k = 0; k < 3; ++k) geometry_.GeoToCartesian(s[k].elevation, b, s[k], bp[k]);
    return Clipped(geometry_.Radius() + b, b, s, bp);
  }

  CellGeometry geometry_;
  const GridImport& grid_;
  long long period_ = 0;
};

}  // namespace crustdens::testing
