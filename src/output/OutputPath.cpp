// Output path derivation. Both "\" and "/" count as path separators so that paths typed in
// either convention behave the same.
#include "output/OutputPath.h"

namespace crustdens {

std::string_view OutputSuffix(DensityType type) {
  return type == DensityType::Crust ? "_crust_out.dat" : "_topo_out.dat";
}

std::string ChangeFileExt(std::string_view path, std::string_view suffix) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t separator = path.find_last_of("\\/:");
  std::string result(path);
  if (dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator)) {
    result.resize(dot);
  }
  result += suffix;
  return result;
}

std::string DeriveOutputPath(std::string_view boundariesPath, DensityType type) {
  return ChangeFileExt(boundariesPath, OutputSuffix(type));
}

}  // namespace crustdens
