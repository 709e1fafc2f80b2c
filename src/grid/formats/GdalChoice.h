// Which grid of a GDAL raster is the elevation grid: a file of several netCDF variables gives the
// one plainly named as elevations, a variable chosen by name must exist, and a raster of several
// bands (an RGB picture, a variable with a time or depth dimension) is refused. Each refusal lists
// what the file holds and says how to choose.
#pragma once

#include <gdal_priv.h>

#include <optional>
#include <string>
#include <vector>

namespace crustdens {

// One grid of a container file: GDAL's name for it (NETCDF:"FILE":NAME), its variable and its
// shape as GDAL describes it ("[180x360]").
struct GdalSubdataset {
  std::string name, variable, shape;
};

std::vector<GdalSubdataset> Subdatasets(GDALDataset& dataset);

// The one grid whose variable is named as elevations are (z, elevation, topo, ...), if exactly one is.
std::optional<GdalSubdataset> ObviousElevation(const std::vector<GdalSubdataset>& grids);

// The message for several grids none of which is plainly the elevation.
std::string SeveralGridsMessage(const std::string& path, const std::string& file,
                                const std::vector<GdalSubdataset>& grids);

// The message for a variable chosen by name that file does not hold, with the names it does hold.
std::string NoSuchVariableMessage(const std::string& path, const std::string& file,
                                  const std::string& variable);

// The message for a raster of several bands, or empty when it has one.
std::string SeveralBandsMessage(GDALDataset& dataset, const std::string& path, const std::string& gdalPath);

}  // namespace crustdens
