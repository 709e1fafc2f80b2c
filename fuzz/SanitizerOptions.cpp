// Under AddressSanitizer every fresh heap block is filled with 0xFF bytes, so that a grid node a
// reader never wrote shows up as the pattern that GridChecks looks for. The environment's
// ASAN_OPTIONS still apply on top of these defaults.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CRUSTDENS_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CRUSTDENS_ADDRESS_SANITIZER 1
#endif

#ifdef CRUSTDENS_ADDRESS_SANITIZER
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "malloc_fill_byte=255:max_malloc_fill_size=16777216";
}
#endif
