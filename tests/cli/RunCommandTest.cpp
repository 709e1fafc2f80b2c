// crustdens run called as a user calls it: exit statuses, messages on stderr, the text and JSON
// results, the locale's decimal separator, the progress bar on a terminal and Ctrl-C.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "density/ModelNotices.h"
#include "density/RunEngine.h"

namespace crustdens {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own from TempFolder, runs the built program there on copies
// of the fixture files and judges it by exit status, output streams and the files it leaves. Call
// does the run for most of them; the progress bar test goes through script to give the program a
// terminal, and the signal test forks so that it holds the program's own process id. Relative
// names resolve in that folder, so the inputs have to be in place before a run. Where numbers are
// to be expected, TextResults takes them from RunDensity called in this process.
const fs::path kProgram = fs::path(CRUSTDENS_BINARY_DIR) / "src" / "cli" / "crustdens";
// Runs get copies of these files, so the originals can still serve as the reference when a test
// checks that an input was left as it was.
const fs::path kData = fs::path(CRUSTDENS_TEST_DATA) / "run";

fs::path TempFolder() { return crustdens::testfiles::FreshTestFolder("crustdens_cli_"); }

using crustdens::testfiles::ReadBytes;

struct Result {
  // Stays -1 for a command that did not exit by itself, a value no exit status (0 to 255) can
  // take.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program in folder through the shell, with the environment given in front.
Result Call(const fs::path& folder, const std::string& environment, const std::string& arguments) {
  // The folder and program paths are quoted, but arguments goes in bare so that the shell parses
  // it: a case can pass '' for an empty value or quote a ';'. An empty environment leaves plain
  // env, which hands on this process's own variables. The && keeps the program from running in the
  // wrong folder if cd fails.
  const std::string command = fmt::format("cd '{}' && env {} '{}' {} >stdout.txt 2>stderr.txt",
                                          folder.string(), environment, kProgram.string(), arguments);
  const int raw = std::system(command.c_str());
  Result result;
  // std::system gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
  // and WEXITSTATUS turns it back into 2.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // The redirections empty both files at the start of each call, so the text read here belongs to
  // this run alone, however many runs share the folder.
  result.out = ReadBytes(folder / "stdout.txt");
  result.err = ReadBytes(folder / "stderr.txt");
  return result;
}

// The fixture model copied into folder, so that the derived output path lands there.
void CopyModel(const fs::path& folder) {
  for (const char* name : {"bnds.dat", "rho.dat", "bnds_header.dat", "rho_header.dat", "bnds_comma.dat",
                           "rho_comma.dat", "bnds_ocean.dat", "rho_ocean.dat", "hill_esri.asc"}) {
    // copy_file throws when the target exists, so CopyModel is called once per folder and before
    // any run writes there.
    fs::copy_file(kData / name, folder / name);
  }
}

bool HasCommaLocale() {
  // setlocale returns null and changes nothing when the locale is not installed. When it is, the
  // whole test process now has a decimal comma, which is why the next line goes back to "C" before
  // returning. The program under test takes its locale from the environment that Call passes, not
  // from here.
  const bool present = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  std::setlocale(LC_ALL, "C");
  return present;
}

// Each usage error names what to type, before any file is touched.
TEST(RunCommand, UsageErrorsExitWith2) {
  const fs::path folder = TempFolder();
  CopyModel(folder);
  const std::string model = "--boundaries bnds.dat --densities rho.dat --upper water";
  // Lacks --upper water, unlike model. With no --grid either, the run has no upper surface, and
  // the last two cases expect the message to offer both ways out.
  const std::string topoModel = "--boundaries bnds.dat --densities rho.dat";
  struct Case {
    std::string arguments;
    std::vector<std::string> said;  // each in the message
  } cases[] = {
      {"", {"--boundaries"}},
      {"--densities rho.dat", {"--boundaries"}},
      {"--boundaries bnds.dat", {"--densities"}},
      {model + " --type sideways", {"--type", "topo", "crust"}},
      {model + " --upper sky", {"--upper"}},
      {model + " --layers water,rock", {"unknown layer 'rock'"}},
      {model + " --layers upsed,", {"unknown layer ''"}},
      {model + " --layers ''", {"--layers", "is empty", "--layers upsed,midsed,lowsed"}},
      {model + " --decimal-separator ab", {"--decimal-separator", "."}},
      {model + " --decimal-separator ';'", {"--decimal-separator", "."}},
      {model + " --threads -1", {"0 (all cores) to 256"}},
      {model + " --threads 257", {"0 (all cores) to 256"}},
      {model + " --threads 100000", {"0 (all cores) to 256"}},
      {model + " --threads many", {"0 (all cores) to 256"}},
      {model + " --no-such-option", {"--no-such-option"}},
      {topoModel, {"--grid", "--upper water"}},
      {topoModel + " --upper grid --type crust", {"--grid", "--upper water"}},
  };
  for (const Case& c : cases) {
    const Result r = Call(folder, "", "run " + c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    // Fragments are looked for rather than the whole message, so its wording may change as long as
    // it still names the option or the accepted values.
    for (const std::string& said : c.said)
      EXPECT_NE(r.err.find(said), std::string::npos) << c.arguments << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.arguments;
  }
  // These are the names the program derives from bnds.dat when --output is not given, one for each
  // --type. Looking once after the loop is enough, since a file left by any of the cases would
  // still be there.
  EXPECT_FALSE(fs::exists(folder / "bnds_topo_out.dat"));
  EXPECT_FALSE(fs::exists(folder / "bnds_crust_out.dat"));
  // The ends of the range of threads are accepted.
  for (const char* threads : {"0", "256"}) {
    // These runs succeed and write bnds_topo_out.dat, so they have to come after the checks that
    // no output exists.
    const Result r = Call(folder, "LC_ALL=C", "run " + model + " --quiet --threads " + std::string(threads));
    EXPECT_EQ(r.status, 0) << threads << ": " << r.err;
  }
}

// Options that a run does not use are said on stderr, and the run goes ahead.
TEST(RunCommand, OptionsWithoutEffectAreWarned) {
  const fs::path folder = TempFolder();
  CopyModel(folder);
  const std::string water = "--boundaries bnds.dat --densities rho.dat --upper water";
  const std::string grid = "--boundaries bnds.dat --densities rho.dat --grid hill_esri.asc";
  struct Case {
    std::string arguments;
    std::string warning;  // empty: none
  } cases[] = {
      {water + " --grid hill_esri.asc", "crustdens: warning: --grid hill_esri.asc is not used"},
      {water + " --type topo --layers ice", ""},
      {water + " --type topo --layers ice,upsed,lowsed",
       "crustdens: warning: --layers upsed,lowsed have no effect "
       "with --type topo --upper water"},
      {grid + " --type topo --layers ice",
       "crustdens: warning: --layers ice has no effect with --type topo --upper grid"},
      {grid + " --type crust --layers water,upsed",
       "crustdens: warning: --layers water has no effect with --type "
       "crust --upper grid (the grid surface replaces water and ice)"},
      {grid + " --type crust --layers upsed,midsed", ""},
      {water + " --type crust --layers water,ice", ""},
      {water + " --column surface",
       "crustdens: warning: --column surface has no effect with --upper water (without the grid as upper "
       "boundary the column is the model's)"},
      {grid + " --type crust --column surface --layers ice,water",
       "crustdens: warning: --layers water has no effect with --type crust --upper grid (the grid surface "
       "replaces the water)"},
      {grid + " --type topo --column surface --layers ice", ""},
  };
  for (const Case& c : cases) {
    const Result r = Call(folder, "LC_ALL=C", "run " + c.arguments + " --output out.dat --json");
    EXPECT_EQ(r.status, 0) << c.arguments << ": " << r.err;
    if (c.warning.empty()) {
      // Only the word "warning" is excluded: a run with the hill grid may still report cells
      // outside it on stderr.
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << c.arguments << ": " << r.err;
    } else {
      // rfind with position 0 tests for a prefix, so the warning has to be the very first thing on
      // stderr, ahead of any notice from the run itself.
      EXPECT_EQ(r.err.rfind(c.warning, 0), 0u) << c.arguments << ": " << r.err;
      // The comparison counts as 0 or 1: stderr holds exactly one line, the warning, or exactly
      // two when the word "beyond" shows that a notice about the cells came with it. A second
      // warning would break the count.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1 + (r.err.find("beyond") != std::string::npos))
          << r.err;
    }
  }
}

TEST(RunCommand, TextResults) {
  const fs::path folder = TempFolder();
  CopyModel(folder);
  const Result r = Call(folder, "LC_ALL=C", "run --boundaries bnds.dat --densities rho.dat --upper water");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The same run in this process gives the numbers to expect.
  RunRequest request;
  request.boundariesPath = (folder / "bnds.dat").string();
  request.densitiesPath = (folder / "rho.dat").string();
  // A separate path, so that this run does not overwrite the program's bnds_topo_out.dat before
  // the two are compared.
  request.outputPath = (folder / "expected.dat").string();
  request.options.upperBoundary = UpperBoundary::BottomWater;
  // The expected figures come from the same engine the program uses, so this test covers how the
  // command passes its options and prints its results, not whether the densities are right.
  const RunReport report = RunDensity(request, {});
  // Both values are optional and are dereferenced below, so the test has to stop here if either is
  // empty.
  ASSERT_TRUE(report.weightedDensity && report.averageDensity);
  // The whole text is compared, so a line added, dropped or moved in the summary fails here. The
  // mass is the sum of g/cm3 times m3, and the factor 1000 makes it kilograms.
  EXPECT_EQ(r.out, fmt::format("Volume weighted density [g.cm-3]: {:.15g}\n"
                               "Average (no weighted) density [g.cm-3]: {:.15g}\n"
                               "Cells written: 2\n"
                               "Total volume [m3]: {:.15g}\n"
                               "Total mass [kg]: {:.15g}\n"
                               "Layers counted: upsed,midsed,lowsed,upcrust\n"
                               "Cell size [deg]: 1\n"
                               "{}\n",
                               *report.weightedDensity, *report.averageDensity, report.totals.totalVolume,
                               report.totals.weightedSum * 1000.0, messages::kRunCompleted));
  EXPECT_EQ(ReadBytes(folder / "bnds_topo_out.dat"), ReadBytes(folder / "expected.dat"));
}

TEST(RunCommand, UndefinedResultsShowNotAvailable) {
  const fs::path folder = TempFolder();
  CopyModel(folder);
  // A crust run has no plain average; a topo run over the sea writes no cell.
  const Result crust =
      Call(folder, "LC_ALL=C", "run --boundaries bnds.dat --densities rho.dat --upper water --type crust");
  ASSERT_EQ(crust.status, 0) << crust.err;
  EXPECT_NE(crust.out.find("Average (no weighted) density [g.cm-3]: n/a\n"), std::string::npos) << crust.out;
  EXPECT_TRUE(fs::exists(folder / "bnds_crust_out.dat"));
  const Result none =
      Call(folder, "LC_ALL=C",
           "run --boundaries bnds_ocean.dat --densities rho_ocean.dat --upper water --output none.dat");
  // A run that writes no cell still counts as completed and exits with 0.
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.out.find("Volume weighted density [g.cm-3]: n/a\n"), std::string::npos) << none.out;
  EXPECT_NE(none.out.find("Average (no weighted) density [g.cm-3]: n/a\n"), std::string::npos) << none.out;
  EXPECT_NE(none.out.find("Cells written: 0\n"), std::string::npos) << none.out;
  // With no cell, sum and volume are both zero, and dividing them would print nan: the summary has
  // to show n/a instead.
  EXPECT_EQ(none.out.find("nan"), std::string::npos);
}

TEST(RunCommand, JsonResults) {
  const fs::path folder = TempFolder();
  CopyModel(folder);
  struct Case {
    const char* type;
    bool average;
  } cases[] = {{"topo", true}, {"crust", false}};
  for (const Case& c : cases) {
    const Result r = Call(folder, "LC_ALL=C",
                          fmt::format("run --boundaries bnds.dat --densities rho.dat --upper water --type {} "
                                      "--output out.dat --json --threads 2",
                                      c.type));
    ASSERT_EQ(r.status, 0) << r.err;
    // parse throws on any text around the object, so this also checks that --json prints nothing
    // else on standard output.
    const nlohmann::json json = nlohmann::json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    // nlohmann::json keeps an object's keys sorted, so this list is alphabetical, whatever order
    // the program adds them in. A new key has to be entered here at its sorted place.
    EXPECT_EQ(keys, (std::vector<std::string>{"average_density", "cell_size", "cells_ice_as_rock",
                                              "cells_not_finite", "cells_outside_grid",
                                              "cells_outside_region", "cells_written", "column", "layers",
                                              "layers_inverted", "output", "pairs_skipped", "total_mass",
                                              "total_volume_m3", "weighted_density"}));
    EXPECT_EQ(json["column"], "model");
    // Topo: the layers above sea level; crust with the model's water as upper boundary: the
    // default switches, all but water and ice.
    EXPECT_EQ(json["layers"], c.average ? nlohmann::json({"upsed", "midsed", "lowsed", "upcrust"})
                                        : nlohmann::json({"upsed", "midsed", "lowsed", "upcrust", "midcrust",
                                                          "lowcrust", "undermoho"}));
    EXPECT_EQ(json["cell_size"], 1.0);
    EXPECT_EQ(json["pairs_skipped"], 0);
    EXPECT_EQ(json["cells_outside_grid"], 0);
    EXPECT_EQ(json["cells_not_finite"], 0);
    EXPECT_TRUE(json["weighted_density"].is_number());
    EXPECT_EQ(json["average_density"].is_number(), c.average);
    // The key is there for a crust run too, with null as its value, so a reader of the JSON can
    // tell undefined from missing.
    EXPECT_EQ(json["average_density"].is_null(), !c.average);
    EXPECT_EQ(json["cells_written"], c.average ? 2 : 4);
    // Needed for the next check to mean anything: with a volume and a mass of zero it would hold
    // as 0 = 0.
    EXPECT_GT(json["total_volume_m3"].get<double>(), 0.0);
    // kg: the weighted density in g/cm3 is 1000 kg/m3.
    EXPECT_NEAR(json["total_mass"].get<double>(),
                json["weighted_density"].get<double>() * json["total_volume_m3"].get<double>() * 1000.0,
                1e-12 * json["total_mass"].get<double>());
    EXPECT_EQ(json["output"], "out.dat");
  }
}

TEST(RunCommand, EarlyEndsExitWith1) {
  const fs::path folder = TempFolder();
  CopyModel(folder);
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"--boundaries bnds_header.dat --densities rho.dat --upper water",
       std::string(messages::kDifferentPosition) +
           " (line 2): line 2 of bnds_header.dat is at longitude 0.5, latitude 89.5; line 2 of rho.dat at "
           "longitude 1.5, latitude 89.5. Line 1 of bnds_header.dat is a header line that rho.dat does not "
           "have "
           "(\"LON LAT Top_Water Bot_Water Ice Up_sed M...\"): every later line of bnds_header.dat is one "
           "line "
           "off against rho.dat. Remove it, or give rho.dat a header line too"},
      {"--boundaries rho.dat --densities bnds.dat --upper water",
       std::string(messages::kNoCellRead) + " (4 line pairs of rho.dat skipped). " + messages::kNoCellCauses +
           " (this run read \".\", from the default; give --decimal-separator , for decimal commas). Line 1 "
           "of "
           "rho.dat is not read: it holds 11 fields where a boundaries line needs 12 (lon, lat, ten boundary "
           "heights)."},
      {"--boundaries bnds.dat --densities rho.dat --upper water --output ./rho.dat",
       std::string(messages::kOutputIsInput) + ": ./rho.dat"},
      {"--boundaries bnds.dat --densities absent.dat --upper water",
       std::string(messages::kCannotOpenInput) + " \"absent.dat\": No such file or directory"},
      {"--boundaries bnds.dat --densities rho.dat --upper water --output no/such/folder.dat",
       std::string(messages::kCannotOpenOutput) + " no/such/folder.dat: No such file or directory"},
      {"--boundaries bnds.dat --densities rho.dat --upper water --output /dev/full",
       std::string(messages::kCannotWriteOutput) + " /dev/full: No space left on device"},
  };
  // The cases end at different stages: inputs that do not match, an output that is an input under
  // another spelling (./rho.dat), files that cannot be opened, and /dev/full, which opens normally
  // and then fails each write with "No space left on device".
  for (const Case& c : cases) {
    // LC_ALL=C also keeps the system's own error texts, such as "No such file or directory", in
    // the English compared below.
    const Result r = Call(folder, "LC_ALL=C", "run " + c.arguments + " --json");
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_EQ(r.err, "crustdens: " + c.message + "\n") << c.arguments;
    // Even with --json a failed run prints nothing here, so no partial object reaches a reader.
    EXPECT_EQ(r.out, "") << c.arguments;
  }
  // rho.dat was named as the output in one case and as the boundaries in another; it must still
  // equal the fixture.
  EXPECT_EQ(ReadBytes(folder / "rho.dat"), ReadBytes(kData / "rho.dat"));
}

// The CRUST1.0 model's own files given to run: the run ends with the import to run, and that
// command, run as it stands, writes the files a run then reads.
TEST(RunCommand, TheModelsOwnFilesEndTheRunWithTheImportThatConvertsThem) {
  const fs::path shared = CRUSTDENS_SHARED_DATA;
  CRUSTDENS_REQUIRE_REAL_DATA(shared / "crust1.bnds");
  const fs::path folder = TempFolder();
  const Result ended = Call(folder, "LC_ALL=C",
                            fmt::format("run --boundaries '{}' --densities '{}' --type crust --upper water",
                                        (shared / "crust1.bnds").string(), (shared / "crust1.rho").string()));
  EXPECT_EQ(ended.status, 1);
  // The newline in the search makes sure the command starts a line of its own, as a user would
  // copy it; at + 1 below then steps over that newline.
  const std::size_t at = ended.err.find("\ncrustdens import-crust1 ");
  ASSERT_NE(at, std::string::npos) << ended.err;
  EXPECT_TRUE(ended.err.starts_with(std::string("crustdens: ") + messages::kNoCellRead + ": ")) << ended.err;
  std::string command = ended.err.substr(at + 1);
  // This takes off exactly one character, so the command has to be the last thing in the message.
  command.pop_back();  // the line end
  // Call puts the program's path in front itself, so the leading "crustdens " is cut off. The
  // shell then parses the rest as printed, including any quoting of the paths.
  const Result imported = Call(folder, "LC_ALL=C", command.substr(std::string("crustdens ").size()));
  ASSERT_EQ(imported.status, 0) << imported.err;
  const Result run =
      Call(folder, "LC_ALL=C",
           "run --boundaries crust1_bnds.dat --densities crust1_rho.dat --type crust --upper water");
  EXPECT_EQ(run.status, 0) << run.err;
  // 64800 is 360 x 180, one cell for each square degree of the globe.
  EXPECT_NE(run.out.find("Cells written: 64800\n"), std::string::npos) << run.out;
}

// Input lines are read with "." whatever the locale, unless --decimal-separator says ",": a comma
// file read with "." is not taken silently.
TEST(RunCommand, DecimalSeparatorIsAPointUnlessGiven) {
  // Without the locale installed the program would stay with a decimal point, and the runs below
  // would pass without testing anything.
  if (!HasCommaLocale())
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps generates it)";
  const fs::path folder = TempFolder();
  CopyModel(folder);
  const std::string comma = "run --boundaries bnds_comma.dat --densities rho_comma.dat --upper water --json";
  const std::string point = "run --boundaries bnds.dat --densities rho.dat --upper water --json";
  // Three runs of the same model: comma files in a comma locale, point files in the C locale as
  // the reference, and point files in a comma locale. Each has its own output so that the files
  // can be compared byte for byte afterwards.
  const Result byOption = Call(folder, "LC_ALL=de_DE.UTF-8", comma + " --decimal-separator , --output b.dat");
  const Result plain = Call(folder, "LC_ALL=C", point + " --output c.dat");
  const Result inCommaLocale = Call(folder, "LC_ALL=de_DE.UTF-8", point + " --output d.dat");
  for (const Result* r : {&byOption, &plain, &inCommaLocale}) {
    ASSERT_EQ(r->status, 0) << r->err;
    EXPECT_EQ(r->err, "");
    EXPECT_EQ(nlohmann::json::parse(r->out)["cells_written"], 2);
  }
  // Results and output use "." whatever the locale.
  EXPECT_EQ(nlohmann::json::parse(byOption.out)["weighted_density"],
            nlohmann::json::parse(plain.out)["weighted_density"]);
  EXPECT_EQ(ReadBytes(folder / "b.dat"), ReadBytes(folder / "c.dat"));
  EXPECT_EQ(ReadBytes(folder / "d.dat"), ReadBytes(folder / "c.dat"));
  // The comma files read with the default ".": every number splits in two (the cells land on
  // made-up places, off the cell grid, their layers out of order), and the run says so.
  const Result misread = Call(folder, "LC_ALL=de_DE.UTF-8", comma + " --output e.dat");
  // The misread run is not an error: it completes with 0, and the notices are the only sign of it.
  // A longitude such as 1,5 becomes the two fields 1 and 5, the pair named in the first notice,
  // and all 4 line pairs are counted in the other two.
  ASSERT_EQ(misread.status, 0) << misread.err;
  EXPECT_EQ(misread.err, std::string("crustdens: ") + messages::kLayerInverted + " 1 5: " +
                             messages::kLayerInvertedHow + "\ncrustdens: 4 " + messages::kCellsNotCentred +
                             " 1 x 1 degree cell: " + messages::kCellsNotCentredHint + "\ncrustdens: 4 " +
                             messages::kExtraFields + "\n");
}

// The counts of what was not computed: in the JSON object, the summary and once on stderr.
TEST(RunCommand, CountsOfWhatWasNotComputed) {
  const fs::path folder = TempFolder();
  CopyModel(folder);
  // Four cells, three of them beyond the hill grid (longitude 8 to 14, latitude 43 to 48).
  const Result outside =
      Call(folder, "LC_ALL=C",
           "run --boundaries bnds.dat --densities rho.dat --grid hill_esri.asc --type crust "
           "--output a.dat --json");
  ASSERT_EQ(outside.status, 0) << outside.err;
  EXPECT_EQ(nlohmann::json::parse(outside.out)["cells_outside_grid"], 3);
  EXPECT_EQ(nlohmann::json::parse(outside.out)["pairs_skipped"], 0);
  // The full comparison ties the count on stderr to the one in the JSON and rules out any further
  // notice.
  EXPECT_EQ(outside.err, std::string("crustdens: 3 ") + messages::kCellsOutsideGrid +
                             " hill_esri.asc: nodes from longitude 8 to 14, latitude 43 to 48\n");
  const Result header =
      Call(folder, "LC_ALL=C",
           "run --boundaries bnds_header.dat --densities rho_header.dat --upper water --output b.dat");
  ASSERT_EQ(header.status, 0) << header.err;
  // Both files have a header here, so their lines stay in step and only the first pair is skipped.
  // With a header in one file alone the run ends instead, as EarlyEndsExitWith1 shows.
  EXPECT_NE(header.out.find("Line pairs skipped: 1\n"), std::string::npos) << header.out;
  const Result none =
      Call(folder, "LC_ALL=C", "run --boundaries bnds.dat --densities rho.dat --upper water --output c.dat");
  // A count of zero leaves its line out of the summary, while the JSON keeps the key with 0.
  EXPECT_EQ(none.out.find("skipped"), std::string::npos) << none.out;
  const Result json =
      Call(folder, "LC_ALL=C",
           "run --boundaries bnds_header.dat --densities rho_header.dat --upper water --output d.dat "
           "--json");
  EXPECT_EQ(nlohmann::json::parse(json.out)["pairs_skipped"], 1);
}

TEST(RunCommand, ProgressBarOnlyOnATerminal) {
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "script(1) is needed to give the program a terminal";
  const fs::path folder = TempFolder();
  CopyModel(folder);
  // The double quote opened after -qec is left open on purpose: each use below closes it, the
  // second after adding --quiet. With -e script exits with the program's status, and /dev/null
  // takes its log, so the terminal's text arrives on script's standard output.
  const std::string base = fmt::format(
      "cd '{}' && LC_ALL=C /usr/bin/script -qec \"'{}' run --boundaries bnds.dat --densities rho.dat "
      "--upper water",
      folder.string(), kProgram.string());
  ASSERT_EQ(std::system((base + "\" /dev/null >terminal.txt").c_str()), 0);
  ASSERT_EQ(std::system((base + " --quiet\" /dev/null >quiet.txt").c_str()), 0);
  const std::string terminal = ReadBytes(folder / "terminal.txt");
  const std::string quiet = ReadBytes(folder / "quiet.txt");
  EXPECT_NE(terminal.find("reading cells ["), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("100%"), std::string::npos) << terminal;
  // On the terminal both streams end up in one text, so the summary can be looked for beside the
  // bar. --quiet removes the bar but not the summary.
  EXPECT_NE(terminal.find(messages::kRunCompleted), std::string::npos);
  EXPECT_EQ(quiet.find("reading cells"), std::string::npos) << quiet;
  EXPECT_NE(quiet.find(messages::kRunCompleted), std::string::npos);
  // Not a terminal: nothing on stderr at all.
  const Result piped =
      Call(folder, "LC_ALL=C", "run --boundaries bnds.dat --densities rho.dat --upper water");
  EXPECT_EQ(piped.status, 0);
  // The same command without --quiet: Call sends stderr to a file, and that alone has to silence
  // the bar.
  EXPECT_EQ(piped.err, "");
}

// Whether the run's output is being written: its temporary file beside the target exists.
bool StagedOutputExists(const fs::path& target) {
  // Any name with this prefix counts, whichever output it belongs to, so the folder must hold the
  // output of a single run. The target needs a folder part, because iterating over an empty path
  // throws.
  for (const auto& entry : fs::directory_iterator(target.parent_path())) {
    if (entry.path().filename().string().starts_with(".cd-")) return true;
  }
  return false;
}

// A run ended by a signal while the boundaries are still arriving, over an existing output.
// Ctrl-C: the run stops at the next line, closes its files and exits with 130; the output holds
// its header and whole lines only. Killed: the output is the file that was there, byte for byte.
TEST(RunCommand, SignalWhileTheCellsArrive) {
  struct Case {
    int signal;
    bool replaced;
  } cases[] = {{SIGINT, true}, {SIGKILL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    const fs::path folder = TempFolder();
    const std::string line = "0.5 89.5 0 -3000 -3000 -3100 -3300 -3500 -6000 -9000 -12000 -20000\n";
    {
      std::ofstream densities(folder / "rho.dat");
      // Far more densities than the boundaries ever sent (10 lines, then at most 1000), so the run
      // cannot reach the end of this file first. Each line has the position of the boundaries
      // line, 0.5 89.5, so that the pairs match.
      for (int i = 0; i < 100000; ++i) densities << "0.5 89.5 1.02 0.92 2.0 2.2 2.4 2.7 2.8 2.9 3.3\n";
    }
    const fs::path fifo = folder / "bnds.fifo";
    // A FIFO lets the test decide when lines arrive: the run blocks while none are there and sees
    // no end of file as long as the writer stays open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path output = folder / "out.dat";
    const std::string before = "the result of an earlier run\n";
    std::ofstream(output) << before;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string err = (folder / "stderr.txt").string();
      std::freopen(err.c_str(), "w", stderr);
      const std::string rho = (folder / "rho.dat").string();
      // The program replaces the child directly, with no shell between, so the signal sent to this
      // process id reaches the program itself. execl returns only on failure, and _exit then ends
      // the child without running the test process's own cleanup.
      execl(kProgram.c_str(), "crustdens", "run", "--boundaries", fifo.c_str(), "--densities", rho.c_str(),
            "--upper", "water", "--type", "crust", "--output", output.c_str(), "--quiet",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // The output is being written once the handler is in place and the run waits for the boundaries.
    for (int i = 0; i < 500 && !StagedOutputExists(output); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above lasts at most 500 x 10 ms, about 5 seconds. The child has to be ended and
    // reaped before FAIL leaves the test; going on without a reader would block for good in the
    // fopen below.
    if (!StagedOutputExists(output)) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      FAIL() << "the run did not start writing its output";
    }
    ::signal(SIGPIPE, SIG_IGN);
    // Opening a FIFO for writing waits until the run has opened it for reading. SIGPIPE is ignored
    // first because the loop below may write after the run has ended, and the signal would then
    // kill the test process.
    FILE* writer = std::fopen(fifo.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    for (int i = 0; i < 10; ++i) std::fputs(line.c_str(), writer);
    std::fflush(writer);
    // Time for the run to read the ten flushed lines: the count of at least 11 lines at the end
    // relies on their being taken before the signal arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(::kill(child, c.signal), 0);
    // Keep lines coming, so that only the signal can end the run.
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1000 && done == 0; ++i) {
      std::fputs(line.c_str(), writer);
      std::fflush(writer);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // WNOHANG gives 0 while the program still runs and its process id once it has ended, which
      // stops the loop. 1000 rounds of 5 ms allow about 5 seconds.
      done = ::waitpid(child, &status, WNOHANG);
    }
    // Closed only now: an earlier close would give the run an end of file, and it could finish
    // normally instead of by the signal.
    std::fclose(writer);
    if (done == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "the run did not stop";
    }
    const std::string written = ReadBytes(output);
    if (!c.replaced) {
      // SIGKILL cannot be handled, so the program gets no chance to tidy up. The case ends here,
      // before the check that no temporary file is left.
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(written, before);
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // 130 is 128 + 2, the shell's convention for SIGINT. WIFEXITED above shows that the program
    // returned it itself rather than dying from the signal.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(ReadBytes(folder / "stderr.txt"), "crustdens: run cancelled\n");
    ASSERT_EQ(written.rfind("       Lon[deg]", 0), 0u);
    EXPECT_EQ(written.back(), '\n');
    // At least, not exactly: lines sent after the first ten may also have been written before the
    // run stopped.
    EXPECT_GE(std::count(written.begin(), written.end(), '\n'), 11);  // header and the first ten cells
    EXPECT_FALSE(StagedOutputExists(output));
  }
}

}  // namespace
}  // namespace crustdens

namespace crustdens {
namespace {

#ifndef CRUSTDENS_WITH_MAP
// Built without Qt there is no map: --map is a usage error before anything is written.
TEST(RunCommand, MapOptionWithoutTheMap) {
  const fs::path folder = TempFolder();
  CopyModel(folder);
  const Result refused =
      Call(folder, "LC_ALL=C", "run --boundaries bnds.dat --densities rho.dat --upper water --map map.png");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("built without the map"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(folder / "map.png"));
  // The rest of the command is valid and would write this file, so its absence shows that the
  // refusal came before the run.
  EXPECT_FALSE(fs::exists(folder / "bnds_topo_out.dat"));
}
#else
TEST(RunCommand, MapOption) {
  const fs::path folder = TempFolder();
  CopyModel(folder);
  const std::string run = "run --boundaries bnds.dat --densities rho.dat --upper water --type crust";
  const Result drawn = Call(folder, "LC_ALL=C", run + " --map map.png");
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  // The eight bytes of the PNG signature.
  EXPECT_EQ(ReadBytes(folder / "map.png").substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));

  // A map path naming one of the run's files is a usage error, refused before anything is written.
  const std::string before = ReadBytes(folder / "bnds.dat");
  // Both inputs and the derived output, some spelled with ./ in front: the program has to
  // recognise the file, not just compare the text given.
  for (const char* map : {"bnds.dat", "./rho.dat", "bnds_crust_out.dat", "./bnds_crust_out.dat"}) {
    // The run above left this output behind. Removing it makes the program recognise the clash for
    // an output that does not exist yet.
    fs::remove(folder / "bnds_crust_out.dat");
    const Result refused = Call(folder, "LC_ALL=C", run + " --map " + map);
    EXPECT_EQ(refused.status, 2) << map;
    EXPECT_NE(refused.err.find("one of the files the run reads or writes"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(ReadBytes(folder / "bnds.dat"), before);
}
#endif

}  // namespace
}  // namespace crustdens
