// The choice of one grid among a raster's subdatasets and bands, and the messages that list them.
#include "grid/formats/GdalChoice.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/VariablePath.h"

namespace crustdens {

namespace {

// Variable names that say "elevations", compared without case.
constexpr std::string_view kElevationNames[] = {"z",          "elevation", "elev",    "topo",
                                                "topography", "height",    "altitude"};

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, and a plain char may be negative for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Joins the grids as "z [180x360], mask": a grid without a shape shows its variable alone, and no
// grids give an empty string.
std::string Listed(const std::vector<GdalSubdataset>& grids) {
  std::string list;
  for (const GdalSubdataset& grid : grids) {
    if (!list.empty()) list += ", ";
    list += grid.variable + (grid.shape.empty() ? "" : " " + grid.shape);
  }
  return list;
}

// A netCDF metadata item's braces taken off: "{time,depth}" -> "time,depth".
std::string Unbraced(const char* item) {
  // GDAL returns null for a metadata item that is not there, and a std::string must not be built
  // from null.
  std::string text = item ? item : "";
  if (text.starts_with('{') && text.ends_with('}')) text = text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

// Pairs each _DESC item with the _NAME item before it by order alone, not by the number in the
// key, so a description that precedes every name is dropped.
std::vector<GdalSubdataset> Subdatasets(GDALDataset& dataset) {
  std::vector<GdalSubdataset> grids;
  // The list belongs to the dataset and is not freed here; it is null when there are no
  // subdatasets, which the loop condition covers.
  CSLConstList items = dataset.GetMetadata("SUBDATASETS");
  for (int i = 0; items && items[i]; ++i) {
    const std::string item = items[i];
    const auto eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view key = std::string_view(item).substr(0, eq);
    // Only the first '=' separates key from value, so a file name that contains one stays whole.
    const std::string value = item.substr(eq + 1);
    if (key.ends_with("_NAME")) {
      const std::optional<VariablePath> split = SplitVariablePath(value);
      grids.push_back({value, split ? split->variable : value, {}});
    } else if (key.ends_with("_DESC") && !grids.empty() && value.starts_with('[')) {
      // "[180x360] z (32-bit floating-point)" gives "[180x360]". Without a ']' npos + 1 wraps to 0
      // and the shape stays empty.
      grids.back().shape = value.substr(0, value.find(']') + 1);
    }
  }
  return grids;
}

// The whole name must match, ignoring case: "Elevation" is found, "elevation_error" is not.
std::optional<GdalSubdataset> ObviousElevation(const std::vector<GdalSubdataset>& grids) {
  std::optional<GdalSubdataset> found;
  for (const GdalSubdataset& grid : grids) {
    const std::string name = Lower(grid.variable);
    if (std::find(std::begin(kElevationNames), std::end(kElevationNames), name) == std::end(kElevationNames))
      continue;
    if (found) return std::nullopt;  // two of them: neither is plainly the one
    found = grid;
  }
  return found;
}

// grids must not be empty, since its first variable serves as the example.
std::string SeveralGridsMessage(const std::string& path, const std::string& file,
                                const std::vector<GdalSubdataset>& grids) {
  return fmt::format(
      "Grid file {} holds {} grids ({}) and none is plainly the elevations; name the variable to read as "
      "{}?NAME or NETCDF:\"{}\":NAME, e.g. {}?{}",
      path, grids.size(), Listed(grids), file, file, file, grids.front().variable);
}

std::string NoSuchVariableMessage(const std::string& path, const std::string& file,
                                  const std::string& variable) {
  GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  std::vector<GdalSubdataset> grids = dataset ? Subdatasets(*dataset) : std::vector<GdalSubdataset>{};
  // A netCDF file with a single grid opens as the raster itself and lists no subdatasets, so the
  // variable's name comes from band 1. A raster without that item leaves the list empty and gets
  // the first message below, as does a file that does not open.
  if (dataset && grids.empty() && dataset->GetRasterCount() > 0) {
    if (const char* name = dataset->GetRasterBand(1)->GetMetadataItem("NETCDF_VARNAME"))
      grids.push_back({{}, name, {}});
  }
  if (grids.empty())
    return fmt::format("Grid {} names the netCDF variable {}, but {} is no netCDF file with grids", path,
                       variable, file);
  return fmt::format("Grid file {} holds no variable {}; its grids: {}", file, variable, Listed(grids));
}

std::string SeveralBandsMessage(GDALDataset& dataset, const std::string& path, const std::string& gdalPath) {
  const int bands = dataset.GetRasterCount();
  if (bands <= 1) return {};
  const char* variable = dataset.GetRasterBand(1)->GetMetadataItem("NETCDF_VARNAME");
  const std::string extra = Unbraced(dataset.GetMetadataItem("NETCDF_DIM_EXTRA"));
  if (variable && !extra.empty()) {
    std::string dimensions;
    std::string_view rest = extra;
    // "time,depth" yields "time", then "depth"; the last name has no comma, so rest becomes empty
    // and ends the loop. rest only views extra, which must stay unchanged meanwhile.
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string name(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      const std::string definition =
          Unbraced(dataset.GetMetadataItem(("NETCDF_DIM_" + name + "_DEF").c_str()));
      // Without a coordinate variable GDAL gives no size: a single extra dimension has one a band.
      std::string size = definition.substr(0, definition.find(','));
      // With two extra dimensions of 12 and 5 values there are 60 bands, which is the size of
      // neither, so the size is left out.
      if (size.empty() && extra.find(',') == std::string::npos) size = std::to_string(bands);
      if (!dimensions.empty()) dimensions += ", ";
      dimensions += name + (size.empty() ? "" : " (" + size + " values)");
    }
    return fmt::format(
        "Grid file {} holds the variable {} with a dimension beyond longitude and latitude: {}, {} grids in "
        "all; "
        "write the one to use to a file of its own, e.g. gdal_translate -b 1 {} grid.nc",
        path, variable, dimensions, bands, gdalPath);
  }
  std::string names;
  // GDAL numbers bands from 1. An RGB picture lists "Red, Green, Blue".
  for (int b = 1; b <= bands; ++b) {
    if (!names.empty()) names += ", ";
    names += GDALGetColorInterpretationName(dataset.GetRasterBand(b)->GetColorInterpretation());
  }
  return fmt::format(
      "Grid file {} holds {} bands ({}), but a grid of elevations has one; write the band to use to a file "
      "of its "
      "own, e.g. gdal_translate -b 1 {} band1.tif",
      path, bands, names, gdalPath);
}

}  // namespace crustdens
