// Large-page allocation on Linux: 2 MiB aligned heap blocks marked for transparent huge pages.
#include "grid/kernels/LargePages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace crustdens {

namespace {
constexpr std::size_t kLargePage = std::size_t{2} << 20;
}

void LargePagesRelease::operator()(void* block) const { std::free(block); }

void* AllocateLargePages(std::size_t bytes) {
  if (bytes < 2 * kLargePage) return std::malloc(bytes == 0 ? 1 : bytes);
  const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* block = std::aligned_alloc(kLargePage, rounded);
  if (block != nullptr) ::madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

}  // namespace crustdens
