// A structural check of the header of a classic netCDF file (CDF-1, CDF-2 and CDF-5) before the
// netCDF library sees it. The library trusts the counts in that header: a damaged count (one flipped
// bit of the dimension count, say) makes it crash instead of failing, and the crash takes the whole
// program with it. The check walks the header with every count bounded by what is left of the file.
#pragma once

#include <optional>
#include <string>

namespace crustdens {

// Why the classic netCDF header of the file at path cannot be sound; empty when it is, and when the
// file is not a classic netCDF file at all (or cannot be read: the caller finds that out itself).
std::optional<std::string> ClassicNetcdfHeaderFault(const std::string& path);

}  // namespace crustdens
