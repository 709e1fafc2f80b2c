// A file written under a temporary name in its target's folder and renamed over the target only
// when the writer commits it, so that a failed or interrupted write never leaves a half-written
// or emptied target behind.
#pragma once

#include <string>

namespace crustdens {

class TStagedFile {
 public:
  // Creates an empty temporary file beside target (same folder, so the rename cannot cross file
  // systems). On failure Ok() is false and Error() says why.
  explicit TStagedFile(std::string target);
  ~TStagedFile();  // removes the temporary file unless it was committed
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;

  bool Ok() const { return !tempPath_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Target() const { return target_; }
  // Where to write; valid while Ok().
  const std::string& TempPath() const { return tempPath_; }

  // Renames the temporary file over the target. False (with Error()) when the rename failed;
  // the temporary file is then removed.
  bool Commit();
  // Removes the temporary file now.
  void Discard();

 private:
  std::string target_;
  std::string tempPath_;
  std::string error_;
};

}  // namespace crustdens
