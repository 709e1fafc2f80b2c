// A slow, literal land test and topography volume kept as the oracle for the fast ones: every
// corner converted with GeoToCartesian, two row buffers allocated per call, the triangle rules
// written out in full. The node window follows the same rules (whole cell, edges on nodes, outside cells
// empty, blank nodes add nothing).
#pragma once

#include <cmath>
#include <vector>

#include "geometry/CellGeometry.h"
#include "geometry/GridTopography.h"
#include "gridimport/GridImport.h"

namespace crustdens::testing {

class LiteralTopography final : public TopographySource {
 public:
  LiteralTopography(double radius, const TGridImport& grid) : geometry_(radius), grid_(grid) {}

  NodeWindow Window(double lon, double lat) const {
    auto index = [](double q) {
      const double r = std::round(q);
      return static_cast<long long>(std::fabs(q - r) <= 1e-9 ? r : std::floor(q));
    };
    NodeWindow w;
    w.ix0 = index((lon - 0.5 - grid_.xmin) / grid_.dx);
    w.ix1 = index((lon + 0.5 - grid_.xmin) / grid_.dx);
    w.iy0 = index((lat - 0.5 - grid_.ymin) / grid_.dy);
    w.iy1 = index((lat + 0.5 - grid_.ymin) / grid_.dy);
    if (w.ix0 < 0) w.ix0 = 0;
    if (w.iy0 < 0) w.iy0 = 0;
    if (w.ix1 > static_cast<long long>(grid_.nx) - 1) w.ix1 = grid_.nx - 1;
    if (w.iy1 > static_cast<long long>(grid_.ny) - 1) w.iy1 = grid_.ny - 1;
    if (w.ix1 <= w.ix0 || w.iy1 <= w.iy0) return NodeWindow{};
    return w;
  }

  bool CellHasLand(double lon, double lat) const override {
    const NodeWindow w = Window(lon, lat);
    for (long long iy = w.iy0; iy < w.iy1; ++iy) {
      for (long long ix = w.ix0; ix < w.ix1; ++ix) {
        const double v = grid_.data[ix][iy];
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
        lower[k] = grid_.data[w.ix0 + k][iy];
        upper[k] = grid_.data[w.ix0 + k][iy + 1];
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

 private:
  double Triangle(double x1, double y1, double e1, double x2, double y2, double e2, double x3, double y3,
                  double e3, double b) const {
    const double blank = kSurferBlank;
    if (!(e1 < blank) || !(e2 < blank) || !(e3 < blank)) return 0.0;
    CellPoint s[3] = {{x1, y1, 0, e1}, {x2, y2, 0, e2}, {x3, y3, 0, e3}};
    CellPoint bp[3];
    for (int k = 0; k < 3; ++k) geometry_.GeoToCartesian(s[k].elevation, b, s[k], bp[k]);
    return ClippedTriangleVolume(geometry_.Radius() + b, b, s, bp);
  }

  CellGeometry geometry_;
  const TGridImport& grid_;
};

}  // namespace crustdens::testing
