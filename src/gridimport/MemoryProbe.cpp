// Available physical memory on Linux, read from the kernel.
#include "gridimport/MemoryProbe.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <string>

namespace crustdens {

double AvailablePhysicalMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  double kib = 0.0;
  std::string unit;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemAvailable:") return kib * 1024.0;
  }
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0.0;
  return (static_cast<double>(info.freeram) + static_cast<double>(info.bufferram)) * info.mem_unit;
}

}  // namespace crustdens
