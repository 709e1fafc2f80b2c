// The libFuzzer entry point of one target, chosen at build time by CRUSTDENS_FUZZ_TARGET. A
// finding is any sanitizer report or a problem text from the target, which aborts the run so
// that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const crustdens::fuzz::Target* target = crustdens::fuzz::FindTarget(CRUSTDENS_FUZZ_TARGET);
  if (target == nullptr) {
    std::fprintf(stderr, "no fuzz target named %s\n", CRUSTDENS_FUZZ_TARGET);
    std::abort();
  }
  const std::string problem = target->run(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "crustdens fuzz finding in %s: %s\n", target->name, problem.c_str());
    std::abort();
  }
  return 0;
}
