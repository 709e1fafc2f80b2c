// Doubles turned into nodes: which double gives no node, and the conversion of a run of doubles
// (or the blanking of non-finite floats) two at a time where the processor allows.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>

#include "grid/BlankValues.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace crustdens {

// A double of a grid whose blank is the one value blank (Surfer 7 grids) that gives no node: the
// blank itself, or a value no float holds (NaN, infinite, or so large that it rounds to infinity),
// which every reader stores as the blank node and counts as blank.
inline bool DoubleIsBlank(double v, double blank) { return v == blank || !(std::fabs(v) < kFloatOverflow); }

#if defined(__SSE2__)
// DoubleIsBlank for two doubles: all bits set in the lanes that are blank.
inline __m128d DoublesAreBlank(__m128d v, __m128d blanks) {
  const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
  return _mm_or_pd(_mm_cmpeq_pd(v, blanks), _mm_cmpnlt_pd(magnitude, _mm_set1_pd(kFloatOverflow)));
}
#endif

// The nodes of count doubles whose blank is the one value blank (Surfer 7 grids): the blank node
// for a blank (DoubleIsBlank), the double rounded to float otherwise; two at a time where the
// processor allows.
inline void DoublesToNodes(const double* raw, std::size_t count, double blank, float* nodes) {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128d blanks = _mm_set1_pd(blank);
  const __m128 blankNode = _mm_set1_ps(kBlankNode);
  for (; k + 2 <= count; k += 2) {
    const __m128d v = _mm_loadu_pd(raw + k);
    const __m128 isBlank = _mm_castpd_ps(DoublesAreBlank(v, blanks));
    // The two lanes of each double's mask, narrowed to one lane per node.
    const __m128 mask = _mm_shuffle_ps(isBlank, isBlank, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 node = _mm_or_ps(_mm_and_ps(mask, blankNode), _mm_andnot_ps(mask, _mm_cvtpd_ps(v)));
    _mm_storel_pi(reinterpret_cast<__m64*>(nodes + k), node);
  }
#endif
  for (; k < count; ++k) nodes[k] = DoubleIsBlank(raw[k], blank) ? kBlankNode : static_cast<float>(raw[k]);
}

// Nodes that are not finite (NaN, infinities) become the blank node, as every reader stores them:
// an infinite node would make the volume of every square around it infinite.
inline void BlankNonFiniteNodes(float* nodes, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) nodes[k] = std::fabs(nodes[k]) <= FLT_MAX ? nodes[k] : kBlankNode;
}

}  // namespace crustdens
