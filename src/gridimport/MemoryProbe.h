// How much physical memory the system can hand out now; replaceable so that tests can reach the
// "too big" paths without a huge file.
#pragma once

#include <functional>

namespace crustdens {

using MemoryProbe = std::function<double()>;

// Bytes of physical memory available now (MemAvailable of /proc/meminfo, else sysinfo).
double AvailablePhysicalMemory();

}  // namespace crustdens
