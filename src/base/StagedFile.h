// How every output file is written (the run's output, the result grid, the map, the imported
// model files). A regular file, or a path not yet there, is written under a temporary name in
// its folder and renamed over the target only when the writer commits it: a failed, killed or
// interrupted write never leaves a half-written or emptied target, and two writers of one path
// each leave a whole file (the last to commit wins). A symbolic link is followed: its target is
// replaced and the link stays. A replaced file keeps its owner and mode. A target that is not a
// regular file (a device, a FIFO, a socket, a terminal, an already open descriptor named through
// /dev/stdout or /dev/fd/N) is written in place, or refused where the writer cannot write in place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace crustdens {

// Whether a target that is not a regular file may be written in place.
enum class InPlaceTargets { Written, Refused };

// Why path cannot be written, found without writing anything: a folder, a target refused in
// place, a target the user may not write, a folder that does not exist. Empty when it can.
std::optional<std::string> OutputTargetProblem(const std::string& path, InPlaceTargets inPlace);

class StagedFile {
 public:
  // Decides how target is written and, for a staged target, creates the empty temporary file
  // beside it. On failure Ok() is false and Error() says why (the system's reason).
  explicit StagedFile(std::string target, InPlaceTargets inPlace = InPlaceTargets::Written);
  ~StagedFile();  // removes the temporary file unless it was committed
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool Ok() const { return !writePath_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Target() const { return target_; }
  // Where to write while Ok(): the temporary file, or the target itself when written in place.
  const std::string& WritePath() const { return writePath_; }
  bool InPlace() const { return inPlace_; }
  // Whether a regular file that was there is written in place, because no temporary file could be
  // made beside it (a folder that takes no new file) or the file's owner could not be kept. Opening
  // it empties the old file: a writer opens it only once it has something to replace it with.
  bool ReplacedInPlace() const { return replacedInPlace_; }
  // The descriptor of this process that the target names (/dev/stdout, /dev/fd/N), or -1. It is
  // written through a copy of that descriptor, never reopened or emptied, so that its output
  // and the process's own writes to it follow each other as the shell set it up (`>`, `>>`, a pipe).
  int Descriptor() const { return descriptor_; }
  // Whether something was at the target's place when this was made.
  bool TargetExisted() const { return targetExisted_; }

  // Renames the temporary file over the target (nothing to do in place). False (with Error())
  // when the rename failed; the temporary file is then removed.
  bool Commit();
  // Removes the temporary file now; what was written in place stays.
  void Discard();

 private:
  // Owner and mode of a regular file that is replaced.
  struct Identity {
    unsigned mode;
    unsigned uid;
    unsigned gid;
  };
  void Stage(const std::optional<Identity>& existing);

  std::string target_;
  std::string resolved_;  // the file the links of target_ lead to
  std::string writePath_;
  std::string error_;
  bool inPlace_ = false;
  bool replacedInPlace_ = false;
  bool targetExisted_ = false;
  int descriptor_ = -1;
};

// Writes bytes to target through a StagedFile that refuses targets in place. Empty when written,
// otherwise the reason.
std::optional<std::string> WriteWholeFile(const std::string& target, std::string_view bytes);

}  // namespace crustdens
