// What every use of GDAL here needs: the drivers registered once, GDAL's messages kept from the
// terminal (the core never prints) with the last failure kept for our own message, and GDAL
// options set for one thread while a file is read or written.
#pragma once

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_frmts.h>

#include <mutex>
#include <optional>
#include <string>

namespace crustdens {

// GDAL's block cache takes up to 5 % of the memory by default and would fill with the blocks of a
// grid read once, front to back, where only the blocks under one strip of rows are ever read again.
inline constexpr GIntBig kGdalBlockCacheBytes = GIntBig{128} << 20;

// Holds the block cache to kGdalBlockCacheBytes unless GDAL_CACHEMAX says otherwise.
inline void LimitGdalBlockCache() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr &&
        GDALGetCacheMax64() > kGdalBlockCacheBytes) {
      GDALSetCacheMax64(kGdalBlockCacheBytes);
    }
  });
}

inline void RegisterGdalDrivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
  LimitGdalBlockCache();
}

// The netCDF driver alone, for a file whose header says it is netCDF: every other driver GDAL
// has, registered, keeps some 7 MB more of the program's pages in memory, which is a tenth of a
// streamed run on a global 15 arc-second grid. Registering all of them later is still possible.
inline void RegisterGdalNetcdfDriver() {
  static std::once_flag once;
  std::call_once(once, [] { GDALRegister_netCDF(); });
  LimitGdalBlockCache();
}

// While alive, GDAL's messages on this thread are kept from the terminal; the last failure text
// is kept for our own message.
class GdalErrorCapture {
 public:
  GdalErrorCapture() { CPLPushErrorHandlerEx(&Handler, this); }
  ~GdalErrorCapture() { CPLPopErrorHandler(); }
  GdalErrorCapture(const GdalErrorCapture&) = delete;
  GdalErrorCapture& operator=(const GdalErrorCapture&) = delete;

  bool Failed() const { return !last_.empty(); }
  std::string Reason() const { return last_.empty() ? std::string("unknown GDAL error") : last_; }

 private:
  static void CPL_STDCALL Handler(CPLErr level, CPLErrorNum, const char* text) {
    auto* self = static_cast<GdalErrorCapture*>(CPLGetErrorHandlerUserData());
    if (self && level >= CE_Failure && text) self->last_ = text;
  }
  std::string last_;
};

// Sets a GDAL option for this thread while alive and restores the previous value after.
class ThreadOption {
 public:
  ThreadOption(const char* key, const char* value) : key_(key) {
    if (const char* old = CPLGetThreadLocalConfigOption(key, nullptr)) previous_ = old;
    CPLSetThreadLocalConfigOption(key, value);
  }
  ~ThreadOption() { CPLSetThreadLocalConfigOption(key_, previous_ ? previous_->c_str() : nullptr); }
  ThreadOption(const ThreadOption&) = delete;
  ThreadOption& operator=(const ThreadOption&) = delete;

 private:
  const char* key_;
  std::optional<std::string> previous_;
};

}  // namespace crustdens
