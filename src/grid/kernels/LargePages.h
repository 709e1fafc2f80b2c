// Memory blocks asked for in 2 MiB pages where the system offers them. Readers write nodes one
// column stride apart; with small pages nearly every such write lands on another page, and the
// page faults and TLB misses cost more than reading the file.
#pragma once

#include <cstddef>
#include <memory>

namespace crustdens {

struct LargePagesRelease {
  void operator()(void* block) const;
};

// Null when the memory is not there. Blocks smaller than a few large pages come from the heap
// as usual. The memory is not cleared.
void* AllocateLargePages(std::size_t bytes);

template <class T>
using LargePageArray = std::unique_ptr<T[], LargePagesRelease>;

template <class T>
LargePageArray<T> AllocateLargePageArray(std::size_t count) {
  return LargePageArray<T>(static_cast<T*>(AllocateLargePages(count * sizeof(T))));
}

}  // namespace crustdens
