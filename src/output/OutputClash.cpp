// The run's own files, compared with an extra output path.
#include "output/OutputClash.h"

#include "base/SameFile.h"
#include "base/StagedFile.h"
#include "base/VirtualPath.h"

namespace crustdens {

std::optional<std::string> RunFileAt(const std::string& path, const RunRequest& request) {
  // When path matches more than one of them, the first in this order is the one named. Unset paths
  // are skipped, and the returned text is the request's own spelling, not path's.
  for (const std::string* file :
       {&request.boundariesPath, &request.densitiesPath, &request.gridPath, &request.outputPath}) {
    // A file read through a GDAL virtual path is the file it reads.
    if (!file->empty() && (SamePath(*file, path) || SamePath(FileBehindVirtualPath(*file), path)))
      return *file;
  }
  return std::nullopt;
}

std::optional<ExtraOutputProblem> ExtraOutputTargetProblem(const std::string& path, bool formatNamed,
                                                           const RunRequest& request,
                                                           const std::string& otherOutput) {
  using Kind = ExtraOutputProblem::Kind;
  // The first problem found is the only one reported: a path that names the densities file and
  // also lacks a known extension comes back as RunFile.
  if (auto clash = RunFileAt(path, request)) return ExtraOutputProblem{Kind::RunFile, std::move(*clash)};
  if (!otherOutput.empty() && SamePath(otherOutput, path))
    return ExtraOutputProblem{Kind::OtherOutput, otherOutput};
  if (!formatNamed) return ExtraOutputProblem{Kind::FormatUnnamed, {}};
  // Left to the end, so the target is examined only for a path that passed the other checks.
  if (auto problem = OutputTargetProblem(path, InPlaceTargets::Refused)) {
    return ExtraOutputProblem{Kind::NotReplaceable, std::move(*problem)};
  }
  return std::nullopt;
}

}  // namespace crustdens
