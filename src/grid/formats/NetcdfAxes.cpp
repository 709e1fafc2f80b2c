// The axes of a netCDF variable from GDAL's multidimensional view, which recognises longitude and
// latitude from the coordinate variables' CF attributes.
#include "grid/formats/NetcdfAxes.h"

#include <memory>
#include <vector>

namespace crustdens {

namespace {

// The numbers of the array's attribute name, none where it has no such attribute.
std::vector<double> AttributeValues(const GDALMDArray& array, const char* name) {
  const std::shared_ptr<GDALAttribute> attribute = array.GetAttribute(name);
  return attribute ? attribute->ReadAsDoubleArray() : std::vector<double>{};
}

std::optional<std::pair<double, double>> ValidRange(const GDALMDArray& array) {
  if (const std::vector<double> range = AttributeValues(array, "valid_range"); range.size() == 2)
    return std::pair{range[0], range[1]};
  const std::vector<double> low = AttributeValues(array, "valid_min");
  const std::vector<double> high = AttributeValues(array, "valid_max");
  if (low.size() == 1 && high.size() == 1) return std::pair{low[0], high[0]};
  return std::nullopt;
}

}  // namespace

NetcdfAxes ReadNetcdfAxes(const std::string& path, const std::string& variable) {
  NetcdfAxes axes;
  GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_MULTIDIM_RASTER | GDAL_OF_READONLY));
  if (!dataset) return axes;
  const std::shared_ptr<GDALGroup> root = dataset->GetRootGroup();
  const std::shared_ptr<GDALMDArray> array = root ? root->OpenMDArray(variable) : nullptr;
  if (!array) return axes;
  const std::vector<std::shared_ptr<GDALDimension>>& dimensions = array->GetDimensions();
  const std::size_t count = dimensions.size();
  if (count < 2) return axes;
  const std::string& rows = dimensions[count - 2]->GetType();
  const std::string& columns = dimensions.back()->GetType();
  axes.swapped = rows == GDAL_DIM_TYPE_HORIZONTAL_X || columns == GDAL_DIM_TYPE_HORIZONTAL_Y;
  // The view reads the file's longitude-major storage a strip of latitudes at a time.
  if (axes.swapped) {
    axes.latitudeFirst.reset(array->AsClassicDataset(count - 2, count - 1));
    axes.validRange = ValidRange(*array);
  }
  return axes;
}

}  // namespace crustdens
