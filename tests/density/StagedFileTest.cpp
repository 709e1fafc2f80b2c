// How every output is written: one table of targets (a new path, a file, links, a device node,
// a FIFO, a socket, a folder, an open descriptor) for both kinds of writer, the owner and mode
// of a replaced file, and a read-only file of another user.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "TestFiles.h"
#include "base/StagedFile.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

using crustdens::testfiles::ReadBytes;

fs::path TempFolder() { return crustdens::testfiles::FreshTestFolder("crustdens_staged_"); }

mode_t TypeOf(const fs::path& path, bool followLinks = false) {
  struct stat st {};
  if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return 0;
  return st.st_mode & S_IFMT;
}

bool MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.string().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

struct Target {
  const char* name;
  // Makes the target in the folder and returns the path to write; empty when it cannot here.
  std::function<std::string(const fs::path&)> make;
  bool staged;       // written beside and renamed
  bool existed;      // something was there
  bool inPlaceOk;    // writable by a writer that writes in place
  bool refusedOk;    // writable by a writer that cannot write in place (grid, map)
  mode_t typeAfter;  // what the path (not followed) is after a commit; 0: nothing
};

TEST(StagedFile, EveryKindOfTarget) {
  const Target targets[] = {
      {"new path", [](const fs::path& f) { return (f / "new.dat").string(); }, true, false, true, true,
       S_IFREG},
      {"regular file",
       [](const fs::path& f) {
         std::ofstream(f / "old.dat") << "old\n";
         return (f / "old.dat").string();
       },
       true, true, true, true, S_IFREG},
      {"relative link to a file",
       [](const fs::path& f) {
         fs::create_directories(f / "real");
         std::ofstream(f / "real" / "t.dat") << "old\n";
         fs::create_symlink("real/t.dat", f / "link.dat");
         return (f / "link.dat").string();
       },
       true, true, true, true, S_IFLNK},
      {"link to nothing yet",
       [](const fs::path& f) {
         fs::create_symlink(f / "later.dat", f / "dangling.dat");
         return (f / "dangling.dat").string();
       },
       true, false, true, true, S_IFLNK},
      {"character device",
       [](const fs::path& f) {
         const fs::path node = f / "null";
         return ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? node.string() : std::string();
       },
       false, true, true, false, S_IFCHR},
      {"FIFO",
       [](const fs::path& f) {
         const fs::path fifo = f / "fifo";
         return ::mkfifo(fifo.c_str(), 0666) == 0 ? fifo.string() : std::string();
       },
       false, true, true, false, S_IFIFO},
      {"socket", [](const fs::path& f) { return MakeSocket(f / "s") ? (f / "s").string() : std::string(); },
       false, true, true, false, S_IFSOCK},
      {"folder", [](const fs::path& f) { return f.string(); }, false, true, false, false, S_IFDIR},
      {"missing folder", [](const fs::path& f) { return (f / "absent" / "x.dat").string(); }, true, false,
       false, false, 0},
      {"open descriptor", [](const fs::path&) { return std::string("/dev/stdout"); }, false, true, true,
       false, S_IFLNK},
  };
  for (const Target& t : targets) {
    for (const InPlaceTargets policy : {InPlaceTargets::Written, InPlaceTargets::Refused}) {
      const bool writable = policy == InPlaceTargets::Written ? t.inPlaceOk : t.refusedOk;
      SCOPED_TRACE(std::string(t.name) +
                   (policy == InPlaceTargets::Written ? ", in place allowed" : ", refused"));
      const fs::path folder = TempFolder();
      const std::string path = t.make(folder);
      if (path.empty()) {
        std::cout << "skipped " << t.name << ": cannot be made here (mknod needs root)\n";
        continue;
      }
      EXPECT_EQ(!OutputTargetProblem(path, policy).has_value(), writable);
      StagedFile staged(path, policy);
      ASSERT_EQ(staged.Ok(), writable) << staged.Error();
      if (!writable) {
        EXPECT_FALSE(staged.Error().empty());
        EXPECT_EQ(TypeOf(path), t.typeAfter);
        continue;
      }
      EXPECT_EQ(staged.InPlace(), !t.staged);
      EXPECT_EQ(staged.TargetExisted(), t.existed);
      EXPECT_EQ(staged.Descriptor(), std::string(t.name) == "open descriptor" ? 1 : -1);
      if (!t.staged) {
        EXPECT_EQ(staged.WritePath(), path);
        ASSERT_TRUE(staged.Commit());
        EXPECT_EQ(TypeOf(path), t.typeAfter);
        continue;
      }
      // Written beside the target; the target changes only when committed.
      EXPECT_NE(staged.WritePath(), path);
      const fs::path besideTarget =
          std::string(t.name) == "relative link to a file" ? folder / "real" : folder;
      EXPECT_EQ(fs::canonical(fs::path(staged.WritePath()).parent_path()), fs::canonical(besideTarget));
      const std::string before = ReadBytes(path);
      std::ofstream(staged.WritePath()) << "new\n";
      EXPECT_EQ(ReadBytes(path), before);
      ASSERT_TRUE(staged.Commit()) << staged.Error();
      EXPECT_EQ(ReadBytes(path), "new\n");
      EXPECT_EQ(TypeOf(path), t.typeAfter);
      EXPECT_EQ(TypeOf(path, true), S_IFREG);
    }
  }
}

TEST(StagedFile, DiscardLeavesTheTargetAsItWas) {
  const fs::path folder = TempFolder();
  for (const bool existed : {false, true}) {
    const fs::path path = folder / (existed ? "old.dat" : "new.dat");
    if (existed) std::ofstream(path) << "old\n";
    {
      StagedFile staged(path.string());
      ASSERT_TRUE(staged.Ok());
      std::ofstream(staged.WritePath()) << "half a fi";
    }  // destroyed without a commit
    EXPECT_EQ(fs::exists(path), existed);
    if (existed) {
      EXPECT_EQ(ReadBytes(path), "old\n");
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(StagedFile, AReplacedFileKeepsItsOwnerAndMode) {
  const fs::path folder = TempFolder();
  const fs::path path = folder / "out.dat";
  std::ofstream(path) << "old\n";
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const passwd* nobody = ::getpwnam("nobody");
  const bool giveAway = ::geteuid() == 0 && nobody != nullptr;
  if (giveAway) {
    ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  const std::optional<std::string> failure = WriteWholeFile(path.string(), "new\n");
  ASSERT_FALSE(failure) << *failure;
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(ReadBytes(path), "new\n");
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  if (!giveAway) GTEST_SKIP() << "owner kept only checked as root (a file of another user)";
}

// Run as another user (when the test may switch user): a read-only file of root's in a folder
// everyone may write is refused, and stays as it was.
TEST(StagedFile, AReadOnlyFileOfAnotherUserIsRefused) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root to switch to the user nobody";
  const fs::path folder = TempFolder();
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const fs::path path = folder / "out.dat";
  std::ofstream(path) << "root's\n";
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) _exit(10);
    int failures = 0;
    for (const InPlaceTargets policy : {InPlaceTargets::Written, InPlaceTargets::Refused}) {
      if (!OutputTargetProblem(path.string(), policy)) ++failures;
      StagedFile staged(path.string(), policy);
      if (staged.Ok()) ++failures;
    }
    if (WriteWholeFile(path.string(), "nobody's\n") != std::optional<std::string>("Permission denied"))
      ++failures;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(path), "root's\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A target whose name takes up to the folder's limit of 255 bytes, new or replaced, is staged under
// a short hidden name of its own beside it, whatever the length of its name; two files staged
// together get two names.
TEST(StagedFile, NamesUpToTheLimitAreStagedUnderAShortName) {
  const fs::path folder = TempFolder();
  for (const std::size_t length : {std::size_t{1}, std::size_t{200}, std::size_t{243}, std::size_t{255}}) {
    for (const bool existed : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (existed ? " bytes, replaced" : " bytes, new"));
      const fs::path path = folder / std::string(length, 'o');
      if (existed) std::ofstream(path) << "old\n";
      StagedFile staged(path.string());
      StagedFile other(path.string());
      ASSERT_TRUE(staged.Ok()) << staged.Error();
      ASSERT_TRUE(other.Ok()) << other.Error();
      EXPECT_FALSE(staged.InPlace());
      const std::string name = fs::path(staged.WritePath()).filename().string();
      EXPECT_TRUE(name.starts_with(".cd-")) << name;
      EXPECT_EQ(name.size(), 10u) << name;
      EXPECT_EQ(fs::path(staged.WritePath()).parent_path(), folder);
      EXPECT_NE(staged.WritePath(), other.WritePath());
      std::ofstream(staged.WritePath()) << "new\n";
      ASSERT_TRUE(staged.Commit()) << staged.Error();
      other.Discard();
      EXPECT_EQ(ReadBytes(path), "new\n");
      fs::remove(path);
      EXPECT_TRUE(fs::is_empty(folder));
    }
  }
}

}  // namespace
}  // namespace crustdens
