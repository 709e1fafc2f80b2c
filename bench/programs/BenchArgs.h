// Argument reading and the printed result lines shared by the benchmark programs: options given as
// "--name value", results as "key value" lines that the scripts pick up with awk.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace crustdens::bench {

// The value after --name, or fallback when the option is absent.
inline std::string Option(int argc, char** argv, const char* name, const std::string& fallback = "") {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

inline double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

inline std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }

}  // namespace crustdens::bench
