// Ctrl-C (SIGINT) and SIGTERM sent to the program in each phase of its work: reading a grid from a
// pipe, searching a padded Surfer 7 file, streaming a large grid, writing the result grid, importing CRUST1.0
// from a pipe. Each time the program ends with exit status 130 and "cancelled", leaves no temporary file, and
// an output that was there stays as it was. The signal is sent once the program is known to be in the phase:
// it holds the pipe or the file open, or its temporary file has appeared.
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

// The program started with arguments, its errors going to a file, its input from input (a
// descriptor of this process; -1: this process's own).
pid_t Start(const std::vector<std::string>& arguments, const fs::path& errors, int input = -1) {
  std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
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

// Whether the program has its handlers of SIGINT and SIGTERM in place (its status's SigCgt mask).
bool CatchesSignals(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigCgt:")) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (SIGINT - 1) & 1) != 0 && (mask >> (SIGTERM - 1) & 1) != 0;
  }
  return false;
}

// The exit status, or -1 when a signal ended the program; -2 when it had not ended after a
// minute (it is then killed).
int ExitStatusUnlessStuck(pid_t pid) {
  if (!WaitUntil(pid, [] { return false; }) && Exited(pid)) return ExitStatus(pid);
  ::kill(pid, SIGKILL);
  ExitStatus(pid);
  return -2;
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

// The header of a Surfer 6 grid of nx x ny nodes over the globe, all of 0 m.
std::string Surfer6Header(std::int16_t nx, std::int16_t ny) {
  const std::int16_t counts[2] = {nx, ny};
  const double limits[6] = {-180, 180, -90, 90, 0, 0};
  std::string bytes = "DSBB";
  bytes.append(reinterpret_cast<const char*>(counts), sizeof counts);
  bytes.append(reinterpret_cast<const char*>(limits), sizeof limits);
  return bytes;
}

enum class Grid {
  Pipe,      // a FIFO that sends a Surfer 7 header and nothing more
  PipeRows,  // a FIFO that sends a Surfer 6 grid's header and 100 of its 500 rows, then nothing
  Padded,    // a Surfer 7 header and 20 GB of nothing (sparse)
  Sections,  // a Surfer 7 header and two million sections of no length (16 MB)
  Large,     // a Surfer 6 grid of 32767 x 16384 nodes of 0 m (sparse, 2 GB), streamed by the run
};

struct Phase {
  const char* name;
  bool run;  // crustdens run, else grid-info
  Grid grid;
};

bool IsPipe(Grid kind) { return kind == Grid::Pipe || kind == Grid::PipeRows; }

// What a FIFO of the kind sends before it waits for ever.
std::string PipeBytes(Grid kind) {
  if (kind == Grid::Pipe) return Surfer7Header();
  std::string bytes = Surfer6Header(1000, 500);
  bytes.resize(bytes.size() + std::size_t{100} * 1000 * sizeof(float), '\0');
  return bytes;
}

// Makes the grid of the phase (a FIFO sends its bytes once the program opens it).
void MakeGrid(Grid kind, const fs::path& path) {
  fs::remove(path);
  if (IsPipe(kind)) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return;
  }
  std::ofstream out(path, std::ios::binary);
  if (kind == Grid::Sections) {
    out << Surfer7Header();
    const char section[8] = {'F', 'L', 'T', 'I', 0, 0, 0, 0};
    for (int i = 0; i < (1 << 21); ++i) out.write(section, sizeof section);
    return;
  }
  out << (kind == Grid::Padded ? Surfer7Header() : Surfer6Header(32767, 16384));
  out.close();
  fs::resize_file(path, kind == Grid::Padded
                            ? std::uintmax_t{20} << 30
                            : fs::file_size(path) + std::uintmax_t{32767} * 16384 * sizeof(float));
}

// Opens the FIFO once the program holds its other end and sends the bytes (the write waits until
// the program has taken them); the descriptor, or -1 when the program ended first.
int FeedPipe(pid_t pid, Grid kind, const fs::path& fifo) {
  int writer = -1;
  if (!WaitUntil(pid, [&] { return (writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; })) return -1;
  ::fcntl(writer, F_SETFL, ::fcntl(writer, F_GETFL) & ~O_NONBLOCK);
  const std::string bytes = PipeBytes(kind);
  EXPECT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return writer;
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

// The grid is read from a pipe that never ends (while its header is read, or while its rows
// stream), searched through a 20 GB Surfer 7 file of nothing but padding after its header or
// through millions of empty sections, or streamed from a large file (sparse: no room on the disk). Nothing
// but "cancelled" is said: a read cut short by the signal is no damaged grid.
TEST_F(CancelSignals, WhileTheGridIsRead) {
  const Phase phases[] = {{"run, pipe", true, Grid::Pipe},
                          {"run, rows from a pipe", true, Grid::PipeRows},
                          {"run, padded file", true, Grid::Padded},
                          {"run, streaming a large grid", true, Grid::Large},
                          {"grid-info, pipe", false, Grid::Pipe},
                          {"grid-info, rows from a pipe", false, Grid::PipeRows},
                          {"grid-info, padded file", false, Grid::Padded},
                          {"grid-info, sections of no length", false, Grid::Sections}};
  for (const Phase& phase : phases) {
    for (const Signal& signal : kSignals) {
      SCOPED_TRACE(fmt::format("{}, {}", phase.name, signal.name));
      const fs::path grid = folder_ / (IsPipe(phase.grid) ? "relief.fifo" : "relief.grd");
      MakeGrid(phase.grid, grid);
      std::ofstream(folder_ / "out.dat") << "an earlier output\n";
      const pid_t pid = Start(Arguments(phase, grid), folder_ / "errors.txt");
      ASSERT_GT(pid, 0);
      const int writer = IsPipe(phase.grid) ? FeedPipe(pid, phase.grid, grid) : -1;
      // A run opens its line files once the grid's header is read, and then streams the grid.
      const bool streams = phase.run && (phase.grid == Grid::PipeRows || phase.grid == Grid::Large);
      const bool reading = WaitUntil(pid, [&] {
        if (streams) return HoldsOpen(pid, kRunData / "bnds.dat");
        return IsPipe(phase.grid) ? writer >= 0 : HoldsOpen(pid, grid);
      });
      EXPECT_TRUE(reading);
      ::kill(pid, signal.number);
      EXPECT_EQ(ExitStatus(pid), 130);
      if (writer >= 0) ::close(writer);
      EXPECT_EQ(crustdens::testfiles::ReadBytes(folder_ / "errors.txt"),
                phase.run ? "crustdens: run cancelled\n" : "crustdens: grid-info cancelled\n");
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

// A grid read by GDAL from the standard input (/vsistdin/), a pipe that sends nothing: GDAL's
// own reads cannot be stopped, so the signal must come while the program waits for the pipe.
TEST_F(CancelSignals, WhileGdalWaitsForTheStandardInput) {
  const Phase phases[] = {{"run", true, Grid::Pipe}, {"grid-info", false, Grid::Pipe}};
  for (const Phase& phase : phases) {
    for (const Signal& signal : kSignals) {
      SCOPED_TRACE(fmt::format("{}, {}", phase.name, signal.name));
      std::ofstream(folder_ / "out.dat") << "an earlier output\n";
      int pipe[2];
      ASSERT_EQ(::pipe(pipe), 0);
      const pid_t pid = Start(Arguments(phase, "/vsistdin/"), folder_ / "errors.txt", pipe[0]);
      ::close(pipe[0]);
      ASSERT_GT(pid, 0);
      EXPECT_TRUE(WaitUntil(pid, [&] { return CatchesSignals(pid); }));
      ::kill(pid, signal.number);
      EXPECT_EQ(ExitStatusUnlessStuck(pid), 130);
      ::close(pipe[1]);
      EXPECT_EQ(crustdens::testfiles::ReadBytes(folder_ / "errors.txt"),
                phase.run ? "crustdens: run cancelled\n" : "crustdens: grid-info cancelled\n");
      EXPECT_EQ(crustdens::testfiles::ReadBytes(folder_ / "out.dat"), "an earlier output\n");
      EXPECT_EQ(TemporaryFiles(folder_), std::vector<std::string>{});
    }
  }
}

// crustdens import-crust1 reading its layer tops from a FIFO that sends nothing, or ten lines
// and then nothing: the signal ends it with exit status 130, no temporary file and no output.
TEST_F(CancelSignals, WhileTheCrust1ImportWaitsForInput) {
  const std::string line = "   1.00   0.00   0.00  -0.50  -1.00  -1.00 -10.00 -20.00 -30.00\n";
  std::ofstream rho(folder_ / "crust1.rho");
  for (int i = 0; i < 20; ++i) rho << "  1.02  0.92  1.93  2.10  2.30  2.55  2.85  3.05  3.34\n";
  rho.close();
  for (const int lines : {0, 10}) {
    for (const Signal& signal : kSignals) {
      SCOPED_TRACE(fmt::format("{} lines sent, {}", lines, signal.name));
      const fs::path fifo = folder_ / "crust1.bnds";
      fs::remove(fifo);
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      const pid_t pid =
          Start({"import-crust1", "--bnds", fifo.string(), "--rho", (folder_ / "crust1.rho").string(),
                 "--boundaries", (folder_ / "m.bnd").string(), "--densities", (folder_ / "m.rho").string(),
                 "--bottom-depth", "90000"},
                folder_ / "errors.txt");
      ASSERT_GT(pid, 0);
      int writer = -1;
      ASSERT_TRUE(
          WaitUntil(pid, [&] { return (writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
      std::string bytes;
      for (int i = 0; i < lines; ++i) bytes += line;
      EXPECT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      // With lines sent the outputs' temporary files are there before the signal comes.
      EXPECT_TRUE(WaitUntil(pid, [&] { return lines == 0 || TemporaryFiles(folder_).size() == 2; }));
      ::kill(pid, signal.number);
      EXPECT_EQ(ExitStatus(pid), 130);
      ::close(writer);
      EXPECT_EQ(crustdens::testfiles::ReadBytes(folder_ / "errors.txt"),
                "crustdens: import-crust1 cancelled\n");
      EXPECT_EQ(TemporaryFiles(folder_), std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(folder_ / "m.bnd"));
      EXPECT_FALSE(fs::exists(folder_ / "m.rho"));
    }
  }
}

}  // namespace
