// The fuzz targets by name: each takes arbitrary bytes, drives one entry point of the core and
// returns what went wrong (the empty text when nothing did). The libFuzzer harnesses and the
// replay test in tests/faults call the same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace crustdens::fuzz {

struct Target {
  const char* name;
  std::string (*run)(const std::uint8_t* data, std::size_t size);
};

std::span<const Target> Targets();
// Null when there is no target of that name.
const Target* FindTarget(std::string_view name);

}  // namespace crustdens::fuzz
