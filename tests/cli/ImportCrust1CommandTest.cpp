// crustdens import-crust1 as a user calls it: exit status, what it prints, what it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program run with arguments, after prefix (a command that runs it, such as prlimit).
Outcome Crustdens(const fs::path& dir, const std::string& arguments, const std::string& prefix = "") {
  const std::string command = prefix + std::string(CRUSTDENS_BINARY_DIR) + "/src/cli/crustdens " + arguments +
                              " >" + (dir / "stdout").string() + " 2>" + (dir / "stderr").string();
  const int raw = std::system(command.c_str());
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = Slurp(dir / "stdout");
  o.err = Slurp(dir / "stderr");
  return o;
}

fs::path ModelFolder(const std::string& name) {
  const fs::path dir = fs::path(CRUSTDENS_BINARY_DIR) / "cli_import_crust1" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream bnds(dir / "crust1.bnds"), rho(dir / "crust1.rho");
  for (int i = 0; i < 64800; ++i) {
    bnds << "   1.00   0.00   0.00  -0.50  -1.00  -1.00 -10.00 -20.00 -30.00\n";
    rho << "  1.02  0.92  1.93  2.10  2.30  2.55  2.85  3.05  3.34\n";
  }
  return dir;
}

TEST(ImportCrust1Command, WritesBothFilesAndSaysSo) {
  const fs::path dir = ModelFolder("ok");
  const Outcome o =
      Crustdens(dir, "import-crust1 --bnds " + (dir / "crust1.bnds").string() + " --rho " +
                         (dir / "crust1.rho").string() + " --boundaries " + (dir / "m.bnd").string() +
                         " --densities " + (dir / "m.rho").string() + " --bottom-thickness 5000");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "64800 cells written to " + (dir / "m.bnd").string() + " and " + (dir / "m.rho").string() + "\n");
  EXPECT_EQ(o.err, "");
  std::ifstream bnd(dir / "m.bnd");
  std::string first;
  std::getline(bnd, first);
  EXPECT_EQ(first, "-179.5 89.5 1000 0 0 -500 -1000 -1000 -10000 -20000 -30000 -35000");
}

TEST(ImportCrust1Command, ExitStatusOfUsageAndShapeErrors) {
  const fs::path dir = ModelFolder("errors");
  std::ofstream(dir / "short.bnds") << "   1.00   0.00   0.00  -0.50  -1.00  -1.00 -10.00 -20.00 -30.00\n";
  const std::string outputs =
      " --boundaries " + (dir / "m.bnd").string() + " --densities " + (dir / "m.rho").string();
  const std::string rho = " --rho " + (dir / "crust1.rho").string();
  struct Case {
    std::string arguments;
    int status;
    std::string err;  // the start of what stderr holds
  } cases[] = {
      {"--bnds " + (dir / "crust1.bnds").string() + rho + outputs + " --bottom-depth 9 --bottom-thickness 9",
       2, ""},
      {"--bnds " + (dir / "crust1.bnds").string() + rho + outputs, 2, ""},
      {"--bnds " + (dir / "short.bnds").string() + rho + outputs + " --bottom-depth 90000", 1,
       "crustdens: " + (dir / "short.bnds").string() + " ends after 1 lines"},
      {"--bnds " + (dir / "crust1.bnds").string() + rho + outputs + " --bottom-depth 20000", 1,
       "crustdens: A bottom depth of 20000 m lies above the Moho (-30000 m) of the cell at lon -179.5, lat "
       "89.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome o = Crustdens(dir, "import-crust1 " + c.arguments);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
    EXPECT_FALSE(fs::exists(dir / "m.bnd"));
    EXPECT_FALSE(fs::exists(dir / "m.rho"));
  }
}

// A line is read in at most 1 MiB, as a run reads its lines: a file without line ends (a device,
// a 400 MB line of NUL bytes) is refused at its first line, within an address space of 600 MB
// that holding the line would exceed; nothing is written.
TEST(ImportCrust1Command, ALineWithoutEndIsRefusedInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;  // AddressSanitizer reserves more address space than the limit allows
#else
  const std::string limit = "prlimit --as=600000000 ";
#endif
  const fs::path dir = ModelFolder("long_line");
  { std::ofstream(dir / "line.bnds"); }
  fs::resize_file(dir / "line.bnds", std::uintmax_t{400} << 20);  // sparse: no room on the disk
  const std::string outputs =
      " --boundaries " + (dir / "m.bnd").string() + " --densities " + (dir / "m.rho").string();
  for (const fs::path& bnds : {fs::path("/dev/zero"), dir / "line.bnds"}) {
    SCOPED_TRACE(bnds.string());
    const Outcome o = Crustdens(dir,
                                "import-crust1 --bnds " + bnds.string() + " --rho " +
                                    (dir / "crust1.rho").string() + outputs + " --bottom-depth 90000",
                                limit);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "crustdens: " + bnds.string() + ", line 1: longer than 1048576 bytes; not a CRUST1.0 file\n");
    EXPECT_FALSE(fs::exists(dir / "m.bnd"));
    EXPECT_FALSE(fs::exists(dir / "m.rho"));
  }
}

}  // namespace
