// Advice to the system about the memory that holds a grid's nodes.
#pragma once

#include <cstddef>

namespace crustdens {

// Asks for transparent huge pages over the whole 2 MiB pages inside [start, start + bytes).
// A large grid then costs a few hundred page faults instead of one per 4 KiB, which is most of
// the time of loading it on machines where faults are expensive. Harmless where unsupported.
void AdviseHugePages(void* start, std::size_t bytes);

}  // namespace crustdens
