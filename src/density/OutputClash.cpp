// The run's own files, compared with an extra output path.
#include "density/OutputClash.h"

#include "density/SameFile.h"

namespace crustdens {

std::optional<std::string> RunFileAt(const std::string& path, const RunRequest& request) {
  for (const std::string* file :
       {&request.boundariesPath, &request.densitiesPath, &request.gridPath, &request.outputPath}) {
    if (!file->empty() && SamePath(*file, path)) return *file;
  }
  return std::nullopt;
}

}  // namespace crustdens
