// Strip squares' pieces a run at a time.
#include "geometry/StripPieces.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "grid/BlankValues.h"

namespace crustdens {

namespace {

// value when keep is true, otherwise +0, which leaves a running sum's bits as they are.
inline double KeepIf(bool keep, double value) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) & (std::uint64_t{0} - keep));
}

// The height a fraction f of the way from node height p to q (in double, as Cut makes it), at b when
// it is a made corner within kOnBoundary of b.
inline double OnLevel(double p, double q, double f, bool made, double b) {
  const double e = p + f * (q - p);
  const bool snap = made & (std::fabs(e - b) <= kOnBoundary);
  return snap ? b : e;
}

}  // namespace

StripRecipe::StripRecipe(const StripShape& shape) {
  // The triangles' nodes in the square's numbering: lower (SW, NW, SE), upper (NW, NE, SE).
  constexpr int kNodes[2][3] = {{0, 1, 2}, {1, 3, 2}};
  for (int upper = 0; upper < 2; ++upper) {
    const StripTriangle& t = shape.triangles[upper];
    const auto corner = [&](int k) {
      const StripCorner& c = t.corners[k];
      if (c.node >= 0) return Corner{kNodes[upper][c.node], kNodes[upper][c.node], 0.0, false};
      return Corner{kNodes[upper][c.p], kNodes[upper][c.q], c.f, true};
    };
    for (int k = 1; k + 1 < t.n && k <= kMaxStripPieces; ++k) {
      Piece& p = pieces[count++];
      p.corners[0] = corner(0);
      p.corners[1] = corner(k);
      p.corners[2] = corner(k + 1);
      p.upper = upper != 0;
      p.solid = upper * kMaxStripPieces + (k - 1);
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void StripPieceVolumes(const StripRecipe& recipe, int n, const float* const (&nodes)[4], const double* solids,
                       int solidStride, double radius, double b, double* volumes, double* slow) {
  // The squares in whole groups of kLanes, the nodes and masks copied side by side (the squares
  // past n as zeros, whose results nobody reads), so that every loop below runs as vectors.
  constexpr int kLanes = 8;
  const int padded = (n + kLanes - 1) / kLanes * kLanes;
  double node[4][kStripRun];
  for (int c = 0; c < 4; ++c) {
    for (int k = 0; k < n; ++k) node[c][k] = nodes[c][k];
    for (int k = n; k < padded; ++k) node[c][k] = 0.0;
  }
  // Masks as doubles (1 or 0): not blank (nor not a number), as IsBlankNode.
  double lowerValid[kStripRun], upperValid[kStripRun], marks[kStripRun];
  for (int k = 0; k < padded; ++k) {
    const bool sw = node[0][k] < kSurferBlank, nw = node[1][k] < kSurferBlank;
    const bool se = node[2][k] < kSurferBlank, ne = node[3][k] < kSurferBlank;
    lowerValid[k] = KeepIf(sw & nw & se, 1.0);
    upperValid[k] = KeepIf(nw & ne & se, 1.0);
    marks[k] = 0.0;
  }
  const double r = radius + b;
  for (int j = 0; j < recipe.count; ++j) {
    const StripRecipe::Piece& piece = recipe.pieces[j];
    const StripRecipe::Corner &c0 = piece.corners[0], &c1 = piece.corners[1], &c2 = piece.corners[2];
    const double* __restrict a0 = node[c0.a];
    const double* __restrict b0 = node[c0.b];
    const double* __restrict a1 = node[c1.a];
    const double* __restrict b1 = node[c1.b];
    const double* __restrict a2 = node[c2.a];
    const double* __restrict b2 = node[c2.b];
    const double f0 = c0.f, f1 = c1.f, f2 = c2.f;
    const bool m0 = c0.made, m1 = c1.made, m2 = c2.made;
    const double* __restrict valid = piece.upper ? upperValid : lowerValid;
    // The piece's solid angles side by side, so that the loop below reads nothing with a stride.
    double solid[kStripRun];
    for (int k = 0; k < n; ++k) solid[k] = solids[static_cast<std::ptrdiff_t>(k) * solidStride + piece.solid];
    for (int k = n; k < padded; ++k) solid[k] = 0.0;
    double* __restrict out = volumes + static_cast<std::ptrdiff_t>(j) * kStripRun;
    double* __restrict mark = marks;
    for (int k0 = 0; k0 < padded; k0 += kLanes) {
      for (int l = 0; l < kLanes; ++l) {
        const int k = k0 + l;
        // A made corner as Cut makes it, within kOnBoundary of b taken at b. A node is its own
        // edge's both ends at fraction 0, so it comes out as it is (a square with a node not finite
        // goes the slow way, whose bits it then has).
        const double e0 = OnLevel(a0[k], b0[k], f0, m0, b);
        const double e1 = OnLevel(a1[k], b1[k], f1, m1, b);
        const double e2 = OnLevel(a2[k], b2[k], f2, m2, b);
        const double low = std::min(std::min(e0, e1), e2), high = std::max(std::max(e0, e1), e2);
        const bool above = low >= b, below = high <= b;
        const double v = solid[k] * PieceCubeDifference(r, e0 - b, e1 - b, e2 - b) * (1.0 / 6.0);
        const bool counts = valid[k] != 0.0;
        out[k] = KeepIf(counts & above, v);
        mark[k] = std::max(mark[k], KeepIf(counts & !above & !below, 1.0));
      }
    }
  }
  std::copy(marks, marks + n, slow);
}

}  // namespace crustdens
