// crustdens import-crust1: converts the public CRUST1.0 files into a boundaries file and a
// densities file that `crustdens run` reads.
#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <string_view>

#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "density/Crust1Import.h"

namespace crustdens::cli {

namespace {

// Filled by the parser. Only one of bottomDepth and bottomThickness is given on the command line;
// the other keeps 0.0.
struct ImportCrust1Options {
  Crust1ImportRequest request;
  double bottomDepth = 0.0;
  double bottomThickness = 0.0;
  bool quiet = false;
};

// byDepth has to come from the parser, since a typed 0 looks the same as an option left out. The
// options are not const because the bottom rule and the cancel flag are written into the request
// here.
int RunImportCrust1(ImportCrust1Options& options, bool byDepth) {
  Crust1ImportRequest& request = options.request;
  request.bottom = byDepth ? BottomBoundary{BottomRule::DepthBelowSeaLevel, options.bottomDepth}
                           : BottomBoundary{BottomRule::ThicknessBelowMoho, options.bottomThickness};
  const MessageSink sink = [](std::string_view text) { std::cerr << "crustdens: " << text << '\n'; };
  // Ctrl-C and SIGTERM end the import cleanly, also while it waits for input: nothing is written.
  const InterruptGuard guard;
  // The request keeps only a pointer; the flag has static storage, so it outlives the import.
  request.cancel = &InterruptFlag();
  const Crust1ImportReport report = ImportCrust1(request, sink);
  // Tested before ok, so that a cancelled import ends with status 130 and not with the 1 of a
  // failed one.
  if (report.cancelled) {
    std::cerr << "crustdens: import-crust1 cancelled\n";
    return kExitCancelled;
  }
  if (!report.ok) return 1;
  if (!options.quiet) {
    std::cout << fmt::format("{} cells written to {} and {}\n", report.cells, request.boundariesPath,
                             request.densitiesPath);
  }
  return 0;
}

}  // namespace

void AddImportCrust1Command(CLI::App& app, CommandAction& action) {
  // Parsing fills these fields after this function has returned, so the callback and the action
  // share ownership of them.
  auto options = std::make_shared<ImportCrust1Options>();
  auto* command =
      app.add_subcommand("import-crust1",
                         "Convert the CRUST1.0 files crust1.bnds and crust1.rho into a boundaries file and a "
                         "densities file (heights in metres, cell centre in front)");
  command->add_option("--bnds", options->request.bndsPath, "CRUST1.0 layer tops (crust1.bnds, km)")
      ->required();
  command->add_option("--rho", options->request.rhoPath, "CRUST1.0 densities (crust1.rho, g/cm3)")
      ->required();
  command->add_option("--boundaries", options->request.boundariesPath, "Boundaries file to write")
      ->required();
  command->add_option("--densities", options->request.densitiesPath, "Densities file to write")->required();
  auto* bottom = command->add_option_group("bottom", "Bottom of the layer under the Moho (one of them)");
  auto* depth = bottom->add_option("--bottom-depth", options->bottomDepth,
                                   "Depth below sea level in metres, the same for every cell");
  bottom->add_option("--bottom-thickness", options->bottomThickness,
                     "Thickness below each cell's Moho in metres");
  // Exactly one of the two: neither or both is a parse error. A depth count of 0 below therefore
  // means that the thickness was given.
  bottom->require_option(1);
  command->add_flag("--quiet", options->quiet, "Print nothing on success");
  // Parsing only stores the action; the import runs when the caller invokes it. The count is read
  // now and captured as a bool, so the action does not depend on the parser's option object. The
  // action itself is held by reference and must outlive parsing.
  command->callback([&action, options, depth] {
    const bool byDepth = depth->count() > 0;
    action = [options, byDepth] { return RunImportCrust1(*options, byDepth); };
  });
}

}  // namespace crustdens::cli
