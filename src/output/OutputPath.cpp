// Output path derivation. Both "\" and "/" count as path separators so that paths typed in
// either convention behave the same.
#include "output/OutputPath.h"

#include <cctype>

namespace crustdens {

std::string_view OutputSuffix(DensityType type) {
  return type == DensityType::Crust ? "_crust_out.dat" : "_topo_out.dat";
}

namespace {

// Where the extension's "." stands, or npos.
std::size_t ExtensionDot(std::string_view path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t separator = path.find_last_of("\\/:");
  if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) {
    return std::string_view::npos;
  }
  return dot;
}

}  // namespace

std::string ChangeFileExt(std::string_view path, std::string_view suffix) {
  std::string result(path.substr(0, ExtensionDot(path)));
  result += suffix;
  return result;
}

std::string LowercaseExtension(std::string_view path) {
  const std::size_t dot = ExtensionDot(path);
  std::string extension(dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::string DeriveOutputPath(std::string_view boundariesPath, DensityType type) {
  return ChangeFileExt(boundariesPath, OutputSuffix(type));
}

}  // namespace crustdens
