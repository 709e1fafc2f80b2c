// Placing converted nodes into the node columns. Writing file rows straight into the columns
// would miss the cache on every node (the columns lie far apart); instead each column receives
// one run of adjacent nodes from the rows of a block, four rows and four columns at a time.
#include "grid/source/NodeScatter.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace crustdens {

namespace {

// The row index of file row r.
inline std::ptrdiff_t RowIndex(const NodeLayout& layout, std::uint64_t r) {
  const auto row = static_cast<std::ptrdiff_t>(r);
  return layout.northFirst ? static_cast<std::ptrdiff_t>(layout.ny) - 1 - row : row;
}

// Places the nodes [from, to) of the file one by one; staged holds node k at k - first.
void ScatterNodes(const float* staged, std::uint64_t first, std::uint64_t from, std::uint64_t to,
                  const NodeLayout& layout) {
  std::uint64_t row = from / layout.nx;
  std::uint64_t column = from % layout.nx;
  for (std::uint64_t k = from; k < to; ++k) {
    layout.data[column][RowIndex(layout, row)] = staged[k - first];
    if (++column == layout.nx) {
      column = 0;
      ++row;
    }
  }
}

// Places whole file rows [rowBegin, rowEnd), held one after the other in rows. Column by
// column, so that each column receives one run of adjacent nodes while the staged rows stay in
// cache; four rows and four columns at a time where SSE is there.
void ScatterFullRows(const float* rows, std::uint64_t rowBegin, std::uint64_t rowEnd,
                     const NodeLayout& layout) {
  const std::uint64_t nx = layout.nx;
  const std::uint64_t count = rowEnd - rowBegin;
  std::uint64_t c = 0;
#if defined(__SSE2__)
  const std::uint64_t quadRows = count / 4 * 4;
  for (; c + 4 <= nx; c += 4) {
    float* columns[4] = {layout.data[c], layout.data[c + 1], layout.data[c + 2], layout.data[c + 3]};
    for (std::uint64_t i = 0; i < quadRows; i += 4) {
      const float* source = rows + i * nx + c;
      __m128 a = _mm_loadu_ps(source);
      __m128 b = _mm_loadu_ps(source + nx);
      __m128 d = _mm_loadu_ps(source + 2 * nx);
      __m128 e = _mm_loadu_ps(source + 3 * nx);
      _MM_TRANSPOSE4_PS(a, b, d, e);  // now one column each, file rows i to i + 3
      const std::uint64_t r = rowBegin + i;
      if (layout.northFirst) {
        // The four rows go to falling row indexes: store them reversed from the lowest.
        const std::ptrdiff_t low = RowIndex(layout, r + 3);
        _mm_storeu_ps(columns[0] + low, _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)));
        _mm_storeu_ps(columns[1] + low, _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 1, 2, 3)));
        _mm_storeu_ps(columns[2] + low, _mm_shuffle_ps(d, d, _MM_SHUFFLE(0, 1, 2, 3)));
        _mm_storeu_ps(columns[3] + low, _mm_shuffle_ps(e, e, _MM_SHUFFLE(0, 1, 2, 3)));
      } else {
        const std::ptrdiff_t low = RowIndex(layout, r);
        _mm_storeu_ps(columns[0] + low, a);
        _mm_storeu_ps(columns[1] + low, b);
        _mm_storeu_ps(columns[2] + low, d);
        _mm_storeu_ps(columns[3] + low, e);
      }
    }
    for (std::uint64_t i = quadRows; i < count; ++i) {
      for (int j = 0; j < 4; ++j) columns[j][RowIndex(layout, rowBegin + i)] = rows[i * nx + c + j];
    }
  }
#endif
  for (; c < nx; ++c) {
    float* column = layout.data[c];
    for (std::uint64_t i = 0; i < count; ++i) column[RowIndex(layout, rowBegin + i)] = rows[i * nx + c];
  }
}

}  // namespace

// The whole rows among the nodes go block-wise, the cut rows at either end node by node.
void ScatterRows(const float* staged, std::uint64_t first, std::uint64_t count, const NodeLayout& layout) {
  const std::uint64_t nx = layout.nx;
  const std::uint64_t end = first + count;
  const std::uint64_t fullBegin = (first + nx - 1) / nx;
  const std::uint64_t fullEnd = end / nx;
  if (fullBegin >= fullEnd) {
    ScatterNodes(staged, first, first, end, layout);
    return;
  }
  ScatterNodes(staged, first, first, fullBegin * nx, layout);
  ScatterFullRows(staged + (fullBegin * nx - first), fullBegin, fullEnd, layout);
  ScatterNodes(staged, first, fullEnd * nx, end, layout);
}

}  // namespace crustdens
