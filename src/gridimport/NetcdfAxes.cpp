// The axes of a netCDF variable from GDAL's multidimensional view, which recognises longitude and
// latitude from the coordinate variables' CF attributes.
#include "gridimport/NetcdfAxes.h"

#include <gdal_priv.h>

#include <memory>
#include <vector>

namespace crustdens {

bool NetcdfAxesSwapped(const std::string& path, const std::string& variable) {
  GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_MULTIDIM_RASTER | GDAL_OF_READONLY));
  if (!dataset) return false;
  const std::shared_ptr<GDALGroup> root = dataset->GetRootGroup();
  const std::shared_ptr<GDALMDArray> array = root ? root->OpenMDArray(variable) : nullptr;
  if (!array) return false;
  const std::vector<std::shared_ptr<GDALDimension>>& dimensions = array->GetDimensions();
  if (dimensions.size() < 2) return false;
  const std::string& rows = dimensions[dimensions.size() - 2]->GetType();
  const std::string& columns = dimensions.back()->GetType();
  return rows == GDAL_DIM_TYPE_HORIZONTAL_X || columns == GDAL_DIM_TYPE_HORIZONTAL_Y;
}

}  // namespace crustdens
