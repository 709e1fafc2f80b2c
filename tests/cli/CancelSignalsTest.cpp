// Ctrl-C (SIGINT) and SIGTERM sent to the program in each phase of its work: reading a grid from a
// pipe, searching a padded Surfer 7 file, streaming a large grid, writing the result grid. Each time the
// program ends with exit status 130 and "cancelled", leaves no temporary file, and an output that was there
// stays as it was. The signal is sent once the program is known to be in the phase: it holds the
// pipe or the file open, or its temporary file has appeared.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ProgramRuns.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(CRUSTDENS_BINARY_DIR) / "src" / "cli" / "crustdens";
const fs::path kRunData = fs::path(CRUSTDENS_TEST_DATA) / "run";

struct Signal {
  int number;
  const char* name;
};
constexpr Signal kSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};

// The program started with arguments, its errors going to a file.
pid_t Start(const std::vector<std::string>& arguments, const fs::path& errors) {
  std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (::posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool Exited(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Waits until ready() or the program ended; whether it is ready. A program that neither gets
// ready nor ends within a minute is stuck, which fails the test.
bool WaitUntil(pid_t pid, const std::function<bool()>& ready) {
  for (int i = 0; i < 60000; ++i) {
    if (ready()) return true;
    if (Exited(pid)) return false;
    ::usleep(1000);
  }
  return false;
}

// The exit status, or -1 when a signal ended the program.
int ExitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HoldsOpen(pid_t pid, const fs::path& path) {
  std::error_code error;
  const fs::path file = fs::canonical(path, error);
  for (const auto& fd : fs::directory_iterator(fmt::format("/proc/{}/fd", pid), error)) {
    if (fs::read_symlink(fd.path(), error) == file) return true;
  }
  return false;
}

std::vector<std::string> TemporaryFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".cd-")) found.push_back(entry.path().string());
  }
  return found;
}

// A Surfer 7 header section alone: a reader then searches for the grid section.
std::string Surfer7Header() {
  std::string bytes = "DSRB";
  const std::int32_t length = 4, version = 2;
  bytes.append(reinterpret_cast<const char*>(&length), 4);
  bytes.append(reinterpret_cast<const char*>(&version), 4);
  return bytes;
}

enum class Grid {
  Pipe,    // a FIFO that sends a Surfer 7 header and nothing more
  Padded,  // a Surfer 7 header and 20 GB of nothing (sparse)
  Large,   // a Surfer 6 grid of 32767 x 16384 nodes of 0 m (sparse, 2 GB), streamed by the run
};

struct Phase {
  const char* name;
  bool run;  // crustdens run, else grid-info
  Grid grid;
};

// Writes the grid of the phase (the FIFO is made, its header written once the program opens it).
void MakeGrid(Grid kind, const fs::path& path) {
  fs::remove(path);
  if (kind == Grid::Pipe) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return;
  }
  std::ofstream out(path, std::ios::binary);
  if (kind == Grid::Padded) {
    out << Surfer7Header();
    out.close();
    fs::resize_file(path, std::uintmax_t{20} << 30);
    return;
  }
  const std::int16_t counts[2] = {32767, 16384};
  const double limits[6] = {-180, 180, -90, 90, 0, 0};
  out.write("DSBB", 4);
  out.write(reinterpret_cast<const char*>(counts), sizeof counts);
  out.write(reinterpret_cast<const char*>(limits), sizeof limits);
  out.close();
  fs::resize_file(path, fs::file_size(path) + std::uintmax_t{32767} * 16384 * sizeof(float));
}

class CancelSignals : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = crustdens::testfiles::FreshTestFolder("crustdens_cancel_"); }
  void TearDown() override { fs::remove_all(folder_); }

  std::vector<std::string> Arguments(const Phase& phase, const fs::path& grid) const {
    if (!phase.run) return {"grid-info", grid.string()};
    return {"run",
            "--boundaries",
            (kRunData / "bnds.dat").string(),
            "--densities",
            (kRunData / "rho.dat").string(),
            "--grid",
            grid.string(),
            "--output",
            (folder_ / "out.dat").string(),
            "--quiet"};
  }

  fs::path folder_;
};

// The grid is read from a pipe that never ends, or searched through a 20 GB Surfer 7 file of
// nothing but padding after its header (sparse: no room on the disk).
TEST_F(CancelSignals, WhileTheGridIsRead) {
  const Phase phases[] = {{"run, pipe", true, Grid::Pipe},
                          {"run, padded file", true, Grid::Padded},
                          {"run, streaming a large grid", true, Grid::Large},
                          {"grid-info, pipe", false, Grid::Pipe},
                          {"grid-info, padded file", false, Grid::Padded}};
  for (const Phase& phase : phases) {
    for (const Signal& signal : kSignals) {
      SCOPED_TRACE(fmt::format("{}, {}", phase.name, signal.name));
      const bool pipe = phase.grid == Grid::Pipe;
      const fs::path grid = folder_ / (pipe ? "relief.fifo" : "relief.grd");
      MakeGrid(phase.grid, grid);
      std::ofstream(folder_ / "out.dat") << "an earlier output\n";
      const pid_t pid = Start(Arguments(phase, grid), folder_ / "errors.txt");
      ASSERT_GT(pid, 0);
      int writer = -1;
      const bool reading = WaitUntil(pid, [&] {
        // A run opens its line files once the grid's header is read, and then streams the grid.
        if (phase.grid == Grid::Large) return HoldsOpen(pid, kRunData / "bnds.dat");
        if (!pipe) return HoldsOpen(pid, grid);
        // Opens once the program holds the other end.
        writer = ::open(grid.c_str(), O_WRONLY | O_NONBLOCK);
        return writer >= 0;
      });
      if (writer >= 0) {
        const std::string header = Surfer7Header();
        EXPECT_EQ(::write(writer, header.data(), header.size()), static_cast<ssize_t>(header.size()));
      }
      EXPECT_TRUE(reading);
      ::kill(pid, signal.number);
      EXPECT_EQ(ExitStatus(pid), 130);
      if (writer >= 0) ::close(writer);
      EXPECT_NE(crustdens::testfiles::ReadBytes(folder_ / "errors.txt").find("cancelled"), std::string::npos);
      EXPECT_EQ(crustdens::testfiles::ReadBytes(folder_ / "out.dat"), "an earlier output\n");
      EXPECT_EQ(TemporaryFiles(folder_), std::vector<std::string>{});
    }
  }
}

// The text output is complete and in place; the result grid of 1-arc-minute cells (1.9 GB) is
// being written to its temporary file when the signal comes: neither it nor the grid is left.
TEST_F(CancelSignals, WhileTheResultGridIsWritten) {
  crustdens::testfiles::WriteOneArcMinuteCell(folder_);
  for (const Signal& signal : kSignals) {
    SCOPED_TRACE(signal.name);
    fs::remove(folder_ / "out.dat");
    const fs::path grid = folder_ / "density.nc";
    const pid_t pid = Start({"run", "--boundaries", (folder_ / "bnds.dat").string(), "--densities",
                             (folder_ / "rho.dat").string(), "--upper", "water", "--cell-size",
                             crustdens::testfiles::kOneArcMinute, "--output", (folder_ / "out.dat").string(),
                             "--grid-output", grid.string(), "--quiet"},
                            folder_ / "errors.txt");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(
        WaitUntil(pid, [&] { return fs::exists(folder_ / "out.dat") && !TemporaryFiles(folder_).empty(); }));
    ::kill(pid, signal.number);
    EXPECT_EQ(ExitStatus(pid), 130);
    EXPECT_NE(crustdens::testfiles::ReadBytes(folder_ / "errors.txt").find("run cancelled"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(grid));
    EXPECT_EQ(TemporaryFiles(folder_), std::vector<std::string>{});
  }
}

}  // namespace
