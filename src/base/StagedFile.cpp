// Temporary files are created with O_EXCL under a short hidden name of random letters beside the
// target (".cd-XXXXXX"), so that a target whose name fills the folder's limit still gets one, and
// with mode 0666 so that the umask decides the permissions of a new file exactly as
// for a file created in place; a replaced file's owner and mode are copied onto the temporary
// file before it is renamed. Where that cannot be done (the folder takes no new file, or the
// owner cannot be given away) the file is written in place, as it would be without staging.
#include "base/StagedFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/FileBytes.h"
#include "base/FileDescriptor.h"

namespace crustdens {

namespace {

std::atomic<std::uint64_t> stagedCounter{0};

// ".cd-" and six letters or digits, different for every call of every process (mkstemp's names,
// but made with mode 0666: mkstemp would make 0600 whatever the umask).
std::string TemporaryName() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t mixed =
      stagedCounter++ * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(::getpid()) << 32 ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  mixed ^= mixed >> 31;
  mixed *= 0xBF58476D1CE4E5B9ULL;
  mixed ^= mixed >> 29;
  std::string name = ".cd-";
  for (int i = 0; i < 6; ++i, mixed /= sizeof kLetters - 1) name += kLetters[mixed % (sizeof kLetters - 1)];
  return name;
}

// Links followed before giving up, as the kernel does.
constexpr int kMaxLinkHops = 40;

constexpr const char* kNotRegular = "not a regular file (a device, FIFO or socket cannot be written here)";
constexpr const char* kOpenDescriptor = "an open descriptor, not a file that can be written here";

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string Reason(int error) { return std::strerror(error); }

bool Writable(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a path's symbolic links lead, or that it names an open descriptor (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N), whose "link" is no path that could be replaced.
struct Resolved {
  std::string path;
  bool descriptor = false;
  int number = -1;  // the descriptor's number when it is one of this process's
  int error = 0;
};

// N of "/dev/fd/N" or "/proc/self/fd/N", or -1.
int DescriptorNumber(const std::string& path) {
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!StartsWith(path, prefix)) continue;
    const std::string digits = path.substr(std::strlen(prefix));
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
      return -1;
    }
    return std::stoi(digits);
  }
  return -1;
}

Resolved Resolve(const std::string& path) {
  Resolved resolved{path};
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    if (StartsWith(resolved.path, "/proc/") || StartsWith(resolved.path, "/dev/fd/")) {
      resolved.descriptor = true;
      resolved.number = DescriptorNumber(resolved.path);
      return resolved;
    }
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(resolved.path.c_str(), buffer, sizeof buffer);
    if (n < 0) return resolved;  // not a link, or nothing there
    std::string link(buffer, static_cast<std::size_t>(n));
    resolved.path = link.front() == '/' ? link : FolderOf(resolved.path) + "/" + link;
  }
  resolved.error = ELOOP;
  return resolved;
}

// How a target is to be written, decided from what is there now.
struct Plan {
  enum class Kind { Staged, InPlace, Refused } kind = Kind::Refused;
  std::string path;  // the file to replace or write in place
  std::string problem;
  std::optional<struct stat> existing;  // a regular file that is replaced
  bool descriptor = false;
  int number = -1;
};

Plan MakePlan(const std::string& target, InPlaceTargets inPlace) {
  Plan plan;
  if (target.empty()) {
    plan.problem = Reason(ENOENT);
    return plan;
  }
  const Resolved resolved = Resolve(target);
  if (resolved.error != 0) {
    plan.problem = Reason(resolved.error);
    return plan;
  }
  plan.path = resolved.descriptor ? target : resolved.path;
  plan.descriptor = resolved.descriptor;
  plan.number = resolved.number;
  struct stat st {};
  if (::stat(plan.path.c_str(), &st) != 0) {
    if (errno != ENOENT || resolved.descriptor) {
      plan.problem = Reason(errno);
      return plan;
    }
    plan.kind = Plan::Kind::Staged;
    return plan;
  }
  if (S_ISDIR(st.st_mode)) {
    plan.problem = Reason(EISDIR);
  } else if (resolved.descriptor || !S_ISREG(st.st_mode)) {
    if (inPlace == InPlaceTargets::Refused) {
      plan.problem = resolved.descriptor ? kOpenDescriptor : kNotRegular;
    } else if (!Writable(plan.path)) {
      plan.problem = Reason(errno);
    } else {
      plan.kind = Plan::Kind::InPlace;
    }
  } else if (!Writable(plan.path)) {
    plan.problem = Reason(errno);
  } else {
    plan.kind = Plan::Kind::Staged;
    plan.existing = st;
  }
  return plan;
}

}  // namespace

std::optional<std::string> OutputTargetProblem(const std::string& path, InPlaceTargets inPlace) {
  const Plan plan = MakePlan(path, inPlace);
  if (plan.kind == Plan::Kind::Refused) return plan.problem;
  if (plan.kind == Plan::Kind::Staged && !plan.existing) {
    // A new file needs a folder that takes it.
    const std::string folder = FolderOf(plan.path);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return Reason(errno);
    if (!S_ISDIR(st.st_mode)) return Reason(ENOTDIR);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return Reason(errno);
  }
  return std::nullopt;
}

StagedFile::StagedFile(std::string target, InPlaceTargets inPlace) : target_(std::move(target)) {
  const Plan plan = MakePlan(target_, inPlace);
  resolved_ = plan.path;
  descriptor_ = plan.number;
  targetExisted_ = plan.kind == Plan::Kind::InPlace || plan.existing.has_value();
  switch (plan.kind) {
    case Plan::Kind::Refused:
      error_ = plan.problem;
      return;
    case Plan::Kind::InPlace:
      inPlace_ = true;
      writePath_ = resolved_;
      return;
    case Plan::Kind::Staged:
      break;
  }
  std::optional<Identity> identity;
  if (plan.existing) {
    identity =
        Identity{static_cast<unsigned>(plan.existing->st_mode & 07777),
                 static_cast<unsigned>(plan.existing->st_uid), static_cast<unsigned>(plan.existing->st_gid)};
  }
  Stage(identity);
}

void StagedFile::Stage(const std::optional<Identity>& existing) {
  FileDescriptor file;
  std::string candidate;
  const std::string folder = FolderOf(resolved_);
  for (int attempt = 0; attempt < 100 && !file.IsOpen(); ++attempt) {
    candidate = fmt::format("{}/{}", folder, TemporaryName());
    file = FileDescriptor(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.IsOpen() && errno != EEXIST) break;
  }
  if (!file.IsOpen()) {
    const int error = errno;
    // A folder that takes no new file may still hold a file the user may write.
    if (existing && (error == EACCES || error == EPERM || error == EROFS)) {
      inPlace_ = true;
      replacedInPlace_ = true;
      writePath_ = resolved_;
      return;
    }
    error_ = error == EEXIST ? "no free temporary name" : Reason(error);
    return;
  }
  bool identityKept = true;
  const int fd = file.Get();
  if (existing) {
    // The owner first: giving a file away clears its set-id bits, which the mode then restores.
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) identityKept = false;
    if (identityKept && (mine.st_uid != existing->uid || mine.st_gid != existing->gid)) {
      identityKept = ::fchown(fd, existing->uid, existing->gid) == 0;
    }
    if (identityKept) identityKept = ::fchmod(fd, existing->mode) == 0;
  }
  file.Close();
  if (!identityKept) {
    // Renaming a file of ours over another user's file would change its owner: written in place.
    ::unlink(candidate.c_str());
    inPlace_ = true;
    replacedInPlace_ = true;
    writePath_ = resolved_;
    return;
  }
  writePath_ = std::move(candidate);
}

StagedFile::~StagedFile() { Discard(); }

void StagedFile::Discard() {
  if (!inPlace_ && !writePath_.empty()) std::remove(writePath_.c_str());
  writePath_.clear();
}

namespace {

// Writes the file's data to the disk; 0, or the reason it could not be. A file system that cannot
// sync (EINVAL) is no failure: there is nothing more to be had.
int SyncFile(const char* path, int flags) {
  FileDescriptor file(::open(path, flags | O_CLOEXEC));
  if (!file.IsOpen()) return errno;
  if (::fsync(file.Get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

}  // namespace

// The new file's data reaches the disk before its name replaces the old file's, and the folder's
// new entry after: a power cut leaves the old output or the whole new one, never an empty file
// under the output's name.
bool StagedFile::Commit() {
  if (writePath_.empty()) return false;
  if (inPlace_) {
    writePath_.clear();
    return true;
  }
  if (const int failure = SyncFile(writePath_.c_str(), O_RDONLY); failure != 0) {
    error_ = Reason(failure);
    Discard();
    return false;
  }
  if (std::rename(writePath_.c_str(), resolved_.c_str()) != 0) {
    error_ = Reason(errno);
    Discard();
    return false;
  }
  writePath_.clear();
  // The rename is done; a folder that cannot be synced leaves it to the system.
  SyncFile(FolderOf(resolved_).c_str(), O_RDONLY | O_DIRECTORY);
  return true;
}

std::optional<std::string> WriteWholeFile(const std::string& target, std::string_view bytes) {
  StagedFile staged(target, InPlaceTargets::Refused);
  if (!staged.Ok()) return staged.Error();
  FileDescriptor file(::open(staged.WritePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.IsOpen()) return Reason(errno);
  int failure = WriteAll(file.Get(), bytes.data(), bytes.size());
  if (const int closeFailure = file.Close(); closeFailure != 0 && failure == 0) failure = closeFailure;
  if (failure != 0) return Reason(failure);
  if (!staged.Commit()) return staged.Error();
  return std::nullopt;
}

}  // namespace crustdens
