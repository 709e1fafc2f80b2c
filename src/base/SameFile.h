// Whether two paths name the same file, however each is written (relative or absolute, with
// "." and "..", through a symbolic link, or as another hard link).
#pragma once

#include <string>

namespace crustdens {

// True when both paths name existing files with the same device and inode.
bool SameFile(const std::string& a, const std::string& b);

// True when both paths name the same file, or would once it is created: the same existing file,
// or the same absolute path after "." and ".." and links of existing folders are resolved, and
// a link to a file not created yet is followed to that file.
bool SamePath(const std::string& a, const std::string& b);

}  // namespace crustdens
