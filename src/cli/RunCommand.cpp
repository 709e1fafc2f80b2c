// crustdens run: one density run from the command line, with the window's defaults, a progress
// bar on a terminal, Ctrl-C and SIGTERM as a clean cancel (Interrupt.h), and text or JSON results.
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/Messages.h"
#include "cli/Commands.h"
#include "cli/GridOutput.h"
#include "cli/Interrupt.h"
#include "cli/JsonPath.h"
#include "cli/ProgressBar.h"
#include "density/CellChoice.h"
#include "density/CellMass.h"
#include "density/CountedLayers.h"
#include "density/LayerNames.h"
#include "density/RunEngine.h"
#include "density/RunSummary.h"
#include "output/LayersOutput.h"
#include "output/OutputClash.h"
#include "output/OutputPath.h"
#ifdef CRUSTDENS_WITH_MAP
#include "map/HeadlessGui.h"
#include "map/MapCollector.h"
#endif

namespace crustdens::cli {

namespace {

// Run returns this once the results are printed, kExitEndedEarly when an output could not be made,
// and kExitCancelled after an interrupt. main turns usage errors into 2, so neither of the two
// values here may become 2.
constexpr int kExitCompleted = 0;
// main returns the same 1 when an exception escapes the action, so a script sees a run stopped for
// lack of memory as it sees one that Run itself ended early.
constexpr int kExitEndedEarly = 1;
// --threads: 0 takes every core, at most kMaxRunThreads.
constexpr int kMaxThreads = kMaxRunThreads;

// The option values as typed, mostly still text; BuildRequest turns them into the engine's
// request. The initial values of type, upper and column are the defaults the help shows, and an
// optional keeps "not given" apart from a given text.
struct RunArguments {
  std::string boundaries;
  std::string densities;
  std::string grid;
  // Empty makes BuildRequest derive the path from the boundaries file and the density type.
  std::string output;
  // Empty means no result grid; map and layersOutput follow the same rule.
  std::string gridOutput;
  std::string map;
  std::string layersOutput;
  std::optional<std::string> columns;
  std::optional<std::string> region;
  // Must be one of the words the option's check admits: BuildRequest compares with "crust" alone
  // and takes anything else as topo. upper and column are read in the same way.
  std::string type = "topo";
  std::string upper = "grid";
  std::string column = "model";
  std::optional<std::string> layers;
  std::optional<std::string> decimalSeparator;
  // Not given: the model's own, read from its centres.
  std::optional<std::string> cellSize;
  int threads = 0;
  bool json = false;
  bool quiet = false;
};

// Splits the list at commas and sets the switch of each name. Names must match exactly, blanks
// included, so "ice, upsed" is refused at " upsed". Order and repeats make no difference, as a
// repeat sets the same switch again.
std::array<bool, kLayerCount> ParseLayers(const std::string& list) {
  if (list.empty()) {
    throw CLI::ValidationError("--layers", EmptyLayerListReason("--layers upsed,midsed,lowsed", ","));
  }
  std::array<bool, kLayerCount> include{};
  std::size_t pos = 0;
  // With <= a trailing comma is refused instead of ignored: for "ice," (4 characters) pos is 4
  // after the first name, and one more turn looks up an empty name that no layer has. For "ice"
  // pos also becomes 4, past the size of 3, and the loop ends.
  while (pos <= list.size()) {
    std::size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(pos, end - pos);
    bool known = false;
    for (int k = 0; k < kLayerCount; ++k) {
      if (name == kLayerNames[k]) include[k] = known = true;
    }
    if (!known) {
      throw CLI::ValidationError(
          "--layers", fmt::format("unknown layer '{}' (known: {})", name, fmt::join(kLayerNames, ",")));
    }
    pos = end + 1;
  }
  return include;
}

// "." unless another was given: the files crustdens, GDAL and GMT write use it whatever the
// user's locale. The option itself admits only "." and ",".
char DecimalSeparator(const std::optional<std::string>& given) { return given ? given->front() : '.'; }

// A cell size typed within a millionth of a degree of one that tiles the globe is taken as that
// one: said, with the size used, so that the user sees the size the volumes are for.
void SayCellSizeTaken(const RunArguments& args, const RunRequest& request) {
  const CellGrid& cells = request.options.cells;
  // The comparison is exact, so even a difference in the last bit between the typed size and the
  // one in use is said. Without --cell-size there is no typed size to compare with.
  if (!args.cellSize || CellGrid::ParseSize(*args.cellSize) == cells.Size()) return;
  // 17 significant digits tell any two doubles apart; with fewer, the size used could print just
  // like the size typed.
  std::cerr << fmt::format("crustdens: --cell-size {} is taken as {:.17g} degree (360 / {})\n",
                           *args.cellSize, cells.Size(), cells.Columns());
}

// Options given that the run will not use: said before the run, which still goes ahead.
void WarnUnusedOptions(const RunArguments& args, const RunRequest& request) {
  if (request.options.upperBoundary == UpperBoundary::BottomWater && !args.grid.empty()) {
    std::cerr << "crustdens: warning: --grid " << args.grid << " is not used: with --upper water "
              << messages::kGridUnusedWithWater << '\n';
  }
  if (const std::string why = ColumnChoiceWithoutEffect(request.options); !why.empty()) {
    std::cerr << fmt::format("crustdens: warning: --column {} has no effect with --upper {} ({})\n",
                             args.column, args.upper, why);
  }
  // Only layers the user listed are worth a warning; the default set stays silent about those that
  // do not count.
  if (!args.layers) return;
  const auto [unused, why] = SwitchesWithoutEffect(request.options.include, request.options);
  if (unused.empty()) return;
  std::cerr << fmt::format("crustdens: warning: --layers {} {} no effect with --type {} --upper {} ({})\n",
                           fmt::join(unused, ","), unused.size() == 1 ? "has" : "have", args.type, args.upper,
                           why);
}

// Fills the options first, because later steps read them: the derived output path depends on the
// density type, and a grid region is tested against the upper boundary. A bad --layers, --columns
// or --region throws a CLI::ValidationError, so this must be called while the command line is
// still being parsed.
RunRequest BuildRequest(const RunArguments& args) {
  RunRequest request;
  request.boundariesPath = args.boundaries;
  request.densitiesPath = args.densities;
  request.gridPath = args.grid;
  request.options.densityType = args.type == "crust" ? DensityType::Crust : DensityType::Topo;
  request.options.upperBoundary =
      args.upper == "water" ? UpperBoundary::BottomWater : UpperBoundary::ElevationGrid;
  request.options.column = args.column == "surface" ? ColumnTop::Surface : ColumnTop::Model;
  if (args.layers) request.options.include = ParseLayers(*args.layers);
  // Checked by the option's validator.
  if (args.cellSize)
    request.options.cells =
        CellGrid::OfSize(CellGrid::ParseSize(*args.cellSize).value_or(1.0)).value_or(CellGrid{});
  request.outputPath =
      args.output.empty() ? DeriveOutputPath(args.boundaries, request.options.densityType) : args.output;
  request.decimalSeparator = DecimalSeparator(args.decimalSeparator);
  request.decimalSeparatorOrigin = args.decimalSeparator
                                       ? "--decimal-separator"
                                       : "the default; give --decimal-separator , for decimal commas";
  request.threads = args.threads;
  if (args.columns) {
    // Holds either the columns or the reason they were refused. The throw below takes care of the
    // reason, so the std::get after it finds the vector.
    auto columns = ParseOutputColumns(*args.columns);
    if (auto* why = std::get_if<std::string>(&columns)) throw CLI::ValidationError("--columns", *why);
    request.columns = std::get<std::vector<OutputColumn>>(std::move(columns));
  }
  if (args.region) {
    const ParsedRegion parsed = ParseRegion(*args.region);
    if (!parsed.region)
      throw CLI::ValidationError("--region", fmt::format("{}: {}", *args.region, parsed.why));
    // This region takes its extent from the elevation grid, which a run with --upper water does
    // not use even if --grid was given. A region in W/E/S/N goes with either upper boundary.
    if (parsed.region->kind == RegionKind::Grid &&
        request.options.upperBoundary != UpperBoundary::ElevationGrid)
      throw CLI::ValidationError("--region",
                                 "grid needs the elevation grid as the upper boundary (--upper grid)");
    request.region = *parsed.region;
  }
  return request;
}

// Like the window's result boxes: at most 15 significant digits, here always with ".".
std::string ResultText(const std::optional<double>& value) {
  // Up to 15 digits a decimal number comes back from a double unchanged: 0.1 prints as 0.1, where
  // 17 digits would give 0.10000000000000001.
  return value ? fmt::format("{:.15g}", *value) : std::string("n/a");
}

// A missing value becomes null, so its key stays in the object. nlohmann::json also writes null
// for a number that is not finite.
nlohmann::json JsonNumber(const std::optional<double>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Only the optional number needs a conversion of its own. Any other type SummaryValue can hold
// must be one that nlohmann::json can be built from, or the visitor does not compile.
nlohmann::json JsonValue(const SummaryValue& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::json {
        // v is a const reference; without decay_t the comparison would fail for every type and the
        // optional would miss its branch.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::optional<double>>)
          return JsonNumber(v);
        else
          return nlohmann::json(v);
      },
      value);
}

// Writes to stdout, while Run sends its messages and the bar to stderr, so a script can read the
// results alone. With json the object is all that is printed here, without the closing line of the
// text form.
void PrintResults(const RunReport& report, const RunRequest& request, bool json) {
  if (json) {
    // dump() throws on text that is not UTF-8, which a Unix file name may be, so the path goes
    // through JsonPath first.
    nlohmann::json result = {{"output", JsonPath(request.outputPath)}};
    // nlohmann::json keeps its keys sorted, so the order of the summary's fields does not show in
    // the output.
    for (const SummaryField& field : RunSummary(report, request.options))
      result[field.key] = JsonValue(field.value);
    std::cout << result.dump(2) << '\n';
    return;
  }
  std::cout << "Volume weighted density [g.cm-3]: " << ResultText(report.weightedDensity) << '\n'
            << "Average (no weighted) density [g.cm-3]: " << ResultText(report.averageDensity) << '\n'
            << "Cells written: " << report.cellsWritten << '\n'
            << "Total volume [m3]: " << fmt::format("{:.15g}", report.totals.totalVolume) << '\n'
            << "Total mass [kg]: " << fmt::format("{:.15g}", TotalMass(report.totals)) << '\n'
            << "Layers counted: "
            << fmt::format("{}", fmt::join(LayerNameList(CountedLayers(request.options)), ",")) << '\n'
            << "Cell size [deg]: " << fmt::format("{:.15g}", request.options.cells.Size()) << '\n';
  // The lines from here to the closing one appear only when they apply, so a reader of the text
  // must go by the labels and not by line positions.
  if (SurfaceColumn(request.options)) std::cout << "Column: the grid's surface as the top of every layer\n";
  if (report.pairsSkipped != 0) std::cout << "Line pairs skipped: " << report.pairsSkipped << '\n';
  if (report.cellsOutsideRegion != 0)
    std::cout << "Cells outside the region: " << report.cellsOutsideRegion << '\n';
  std::cout << messages::kRunCompleted << '\n';
}

#ifdef CRUSTDENS_WITH_MAP
// Draws the run's written cells; no display is needed.
int WriteMap(const std::string& path, MapCollector& collector, const RunReport& report) {
  if (collector.offGlobe() > 0)
    std::cerr << "crustdens: " << OffGlobeText(collector.offGlobe(), "map") << '\n';
  // Created after the run: a Qt application object sets the process locale from the environment.
  HeadlessGui gui;
  // gui is not named again but must live until SaveMap returns, as Qt needs its application object
  // while it draws.
  std::string error;
  if (!SaveMap(path, collector.Take(report), error)) {
    std::cerr << "crustdens: " << error << std::endl;
    return kExitEndedEarly;
  }
  return kExitCompleted;
}
#endif

// The one ending for an interrupted run, so that the message and the exit status are the same
// wherever Run notices it.
int Cancelled() {
  std::cerr << "crustdens: run cancelled\n";
  return kExitCancelled;
}

// The result grid and the map are written by libraries that replace whole files: their names
// must say a format they write and name a file that can be replaced, and neither may replace one
// of the run's files or the other.
void CheckExtraOutput(const char* option, const std::string& path, bool formatNamed, const char* extensions,
                      const RunRequest& request, const std::string& otherOutput = {}) {
  if (path.empty()) return;
  const auto problem = ExtraOutputTargetProblem(path, formatNamed, request, otherOutput);
  if (!problem) return;
  // Each case throws, and leaving the switch means the path is accepted: a new Kind needs a case
  // here or its problem passes unseen.
  switch (problem->kind) {
    case ExtraOutputProblem::Kind::RunFile:
    case ExtraOutputProblem::Kind::OtherOutput:
      throw CLI::ValidationError(option,
                                 "names " + problem->detail + ", one of the files the run reads or writes");
    case ExtraOutputProblem::Kind::FormatUnnamed:
      throw CLI::ValidationError(option, path + ": the name must end in " + extensions);
    case ExtraOutputProblem::Kind::NotReplaceable:
      throw CLI::ValidationError(option, "cannot write " + path + ": " + problem->detail);
  }
}

// Why the format of the result grid's name cannot hold a grid of the run's cells; empty when it can
// or there is no result grid.
std::optional<std::string> GridOutputCellsProblem(const std::string& path, const CellGrid& cells) {
  const std::optional<ResultGridFormat> format = ResultGridFormatOf(path);
  // A name with an unknown extension also passes here; CheckExtraOutput refuses it before this is
  // asked.
  if (!format) return std::nullopt;
  return ResultGridCellsProblem(*format, cells);
}

// The layers file of a completed run; false after a message, or without one when cancelled.
bool WriteLayers(const std::string& path, const LayersOutput& layers, const RunRequest& request,
                 const MessageSink& sink) {
  // The text output exists now: a path that names it in another spelling shows only here.
  if (const auto clash = RunFileAt(path, request)) {
    Notify(sink, fmt::format("--layers-output {} names {}; no layers file was written", path, *clash));
    return false;
  }
  return layers.Write(path, sink, RunHistory(request), &InterruptFlag());
}

// A size given is checked before anything else; the model's own once it is read.
void CheckResultGridCells(const RunArguments& args, const CellGrid& cells) {
  // At this point a size not given is still the default of the options, not the model's, and a
  // verdict on it would mean nothing. Run repeats the test once ChooseRunCells has set the size.
  if (!args.cellSize) return;
  if (const auto problem = GridOutputCellsProblem(args.gridOutput, cells))
    throw CLI::ValidationError("--grid-output", args.gridOutput + ": " + *problem);
}

// Settles the cells, hooks the collectors into the callbacks, runs the engine, then writes the
// map, the result grid and the layers file in that order. The results come last, so once they are
// printed each output asked for has been written. The request is taken by value because
// ChooseRunCells may change its cell size.
int Run(const RunArguments& args, RunRequest request) {
  // From the model's centres read ahead until the last output is written: a cancel while the map or
  // the result grid is written leaves neither, nor its temporary file.
  const InterruptGuard guard;
  // The model's cell size, and a size its centres do not fit refused before anything is written.
  const CellChoiceRequest cellChoice{!args.cellSize, !args.map.empty() || !args.gridOutput.empty()};
  // For messages before the bar exists; later ones go through callbacks.messages, which clears the
  // bar first.
  const MessageSink say = [](std::string_view text) { std::cerr << "crustdens: " << text << std::endl; };
  // The empty MemoryInputs makes ChooseRunCells read the centres from the boundaries file.
  if (!ChooseRunCells(request, MemoryInputs{}, cellChoice, say, &InterruptFlag()))
    return Interrupted() ? Cancelled() : kExitEndedEarly;
  // Needed even after a true result: a cancel during the read-ahead leaves SurveyCentreFile with
  // no survey, and ChooseRunCells answers true when there is none.
  if (Interrupted()) return Cancelled();
  // Covers a size read from the model; a size given with --cell-size already passed this test as a
  // usage check. Parsing is over by now, so it ends as a failed run and not as a usage error.
  if (const auto problem = GridOutputCellsProblem(args.gridOutput, request.options.cells)) {
    say("--grid-output " + args.gridOutput + ": " + *problem);
    return kExitEndedEarly;
  }
#ifdef CRUSTDENS_WITH_MAP
  // At function scope because the callback taken from the collector is called during RunDensity,
  // long after the block that creates it. It stays empty without --map, which is what the test
  // before WriteMap relies on.
  std::optional<MapCollector> map;
#endif
  // Off when stderr goes to a file or a pipe, where redrawing one line would only leave clutter.
  ProgressBar bar(!args.quiet && ::isatty(STDERR_FILENO) == 1);
  RunCallbacks callbacks;
  // The callbacks hold bar by reference, so it must be declared before them and outlive the run.
  // Clearing first keeps the text from landing on the end of a drawn bar.
  callbacks.messages = [&bar](std::string_view text) {
    bar.Clear();
    std::cerr << "crustdens: " << text << std::endl;
  };
  callbacks.progress = [&bar](RunPhase phase, double fraction) { bar.Update(phase, fraction); };
  callbacks.cancel = &InterruptFlag();
#ifdef CRUSTDENS_WITH_MAP
  if (!args.map.empty()) {
    map.emplace(request.options.densityType, request.options.cells);
    // A plain assignment, which replaces whatever the callback held: it has to stay ahead of
    // Attach and CollectLayers, or anything they had set there would be lost.
    callbacks.cellWritten = map->Callback();
  }
#endif
  // Like the map collector and LayersOutput, built from the request's options, so it must come
  // after ChooseRunCells has settled the cell size.
  GridOutput gridOutput(args.gridOutput, request.options.cells);
  gridOutput.Attach(callbacks);
  LayersOutput layers(request.options);
  if (!args.layersOutput.empty()) CollectLayers(callbacks, layers);

  // This and the warnings write to stderr without clearing the bar, so they belong before
  // RunDensity, which starts drawing it.
  SayCellSizeTaken(args, request);
  WarnUnusedOptions(args, request);
  const RunReport report = RunDensity(request, callbacks);
  // WriteMap and PrintResults write without clearing the bar, so it goes now and not only in its
  // destructor.
  bar.Clear();
  if (report.outcome == RunOutcome::EndedEarly) return kExitEndedEarly;
  // The flag is asked besides the outcome, as Ctrl-C may arrive when the engine has already
  // finished.
  if (report.outcome == RunOutcome::Cancelled || Interrupted()) return Cancelled();
#ifdef CRUSTDENS_WITH_MAP
  if (map && WriteMap(args.map, *map, report) != kExitCompleted) return kExitEndedEarly;
  // An interrupt that came while the map was drawn stops here, before the result grid is begun.
  if (Interrupted()) return Cancelled();
#endif
  // False stands for a failed write as well as for a cancel; the flag decides which exit status is
  // due. The layers file below is handled alike.
  if (!gridOutput.Write(request, callbacks.messages, &InterruptFlag()))
    return Interrupted() ? Cancelled() : kExitEndedEarly;
  if (!args.layersOutput.empty() && !WriteLayers(args.layersOutput, layers, request, callbacks.messages))
    return Interrupted() ? Cancelled() : kExitEndedEarly;
  PrintResults(report, request, args.json);
  return kExitCompleted;
}

}  // namespace

// Only declares the options; nothing runs here. The parse callback checks them and stores the run
// in action, which main calls after parsing. action is held by reference, so it must live until
// parsing is over.
void AddRunCommand(CLI::App& app, CommandAction& action) {
  auto* command = app.add_subcommand("run", "Compute the density of every cell of a model");
  // CLI11 keeps references to these fields and fills them while parsing, after this function has
  // returned; the pointer copied into the callback keeps them alive.
  auto args = std::make_shared<RunArguments>();
  command->add_option("--boundaries", args->boundaries, "Boundaries file (lon, lat, 10 boundary heights)")
      ->required();
  command->add_option("--densities", args->densities, "Densities file (lon, lat, 9 layer densities)")
      ->required();
  // Not marked required, since only --upper grid needs it; the callback tests the two together.
  command->add_option("--grid", args->grid,
                      "Elevation grid, the upper boundary with --upper grid (a netCDF variable: FILE?NAME)");
  // capture_default_str takes the default from the field itself, so changing it in RunArguments
  // changes the help too.
  command->add_option("--type", args->type, "Density type")
      ->check(CLI::IsMember({"topo", "crust"}))
      ->capture_default_str();
  command->add_option("--upper", args->upper, "Upper boundary: the grid or the model's bottom of the water")
      ->check(CLI::IsMember({"grid", "water"}))
      ->capture_default_str();
  command
      ->add_option("--column", args->column,
                   "With --upper grid: model (the grid replaces the column down to the bottom of the upper "
                   "sediments) or surface (the grid's surface is the top of every layer, the ice counted as "
                   "ice)")
      ->check(CLI::IsMember({"model", "surface"}))
      ->capture_default_str();
  command->add_option("--layers", args->layers,
                      "Comma list of the layers to include, of water, ice, upsed, midsed, lowsed, upcrust, "
                      "midcrust, lowcrust, undermoho (default: all but water and ice)");
  command->add_option("--output", args->output, "Output file (default: derived from the boundaries file)");
  command->add_option(
      "--grid-output", args->gridOutput,
      "Also write the cell densities as a grid (no value where no cell), in the format of the name: .nc "
      "netCDF (with each cell's nine layer volumes as layer_volume), .tif/.tiff GeoTIFF, .grd Surfer 7");
  command
      ->add_option("--decimal-separator", args->decimalSeparator,
                   "Decimal separator of the input lines, . or , (default: .)")
      ->check(CLI::IsMember({".", ","}));
  command
      ->add_option("--cell-size", args->cellSize,
                   "Size of the model's cells in degrees (\"1/2\", \"0.5\"); 360 and 180 must be whole "
                   "multiples of it "
                   "(default: the model's own, read from its centres)")
      ->type_name("DEGREES")
      ->check(CLI::Validator(
          [](const std::string& text) {
            // A CLI11 validator returns the error text, or an empty string for a good value. Both
            // steps must succeed, which is why the value_or fallbacks in BuildRequest are not
            // reached for a size that was given.
            const std::optional<double> size = CellGrid::ParseSize(text);
            return size && CellGrid::OfSize(*size) ? std::string()
                                                   : fmt::format("{}, not {}", CellGrid::SizeRule(), text);
          },
          // No name of its own: the option shows as --cell-size DEGREES.
          ""));
  command->add_option("--threads", args->threads, "Threads for the cells, 0 (all cores) to 256")
      ->check(CLI::Validator(
          [](const std::string& text) {
            int value = -1;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // from_chars stops at the first character that does not fit, so the end is compared
            // too: "8x" gives 8 but stops at the x and is refused. "-1" is read whole and fails
            // the range, and an empty text is an error.
            const bool inRange = error == std::errc() && end == text.data() + text.size() && value >= 0 &&
                                 value <= kMaxThreads;
            return inRange ? std::string()
                           : fmt::format("must be a whole number from 0 (all cores) to {}, not {}",
                                         kMaxThreads, text);
          },
          "0..256"));
  // Declared in builds without the map as well, so that the callback can say why it is not
  // available where CLI11 would only report an unknown option.
  command->add_option("--map", args->map, "Also draw the cell densities as a map: .png, .jpg/.jpeg or .svg");
  command->add_option(
      "--columns", args->columns,
      "Comma list of the output file's columns, in the order given, under a header naming "
      "them: lon, lat (degrees), bottom_of_water (m), density (g/cm3), volume (m3), mass (kg), "
      "load (kg/m2 over the cell's area on the sphere) (default: the four columns lon, lat, "
      "bottom of the water, density, under their usual header)");
  command
      ->add_option("--region", args->region,
                   "Keep only the cells whose centres lie in W/E/S/N (degrees, edges included; W > E "
                   "runs across the dateline) or in the grid's extent (grid); the others are counted "
                   "and not written, tallied or mapped")
      ->type_name("W/E/S/N|grid");
  command->add_option(
      "--layers-output", args->layersOutput,
      "Also write each written cell's counted layers as stacked spherical shells for gravity "
      "codes, netCDF (.nc): bottom and top (m above the sphere of radius 6371001 m) and density "
      "(kg/m3) by layer, latitude and longitude");
  command->add_flag("--json", args->json, "Print the results as one JSON object");
  command->add_flag("--quiet", args->quiet, "No progress bar");
  // Runs inside app.parse once the options are filled in, so a ValidationError thrown here reaches
  // main's ParseError handler and exits with 2.
  command->callback([args, &action] {
    // Checked here so that a bad list or separator is a usage error, before any file is touched.
    if (args->upper == "grid" && args->grid.empty()) {
      throw CLI::ValidationError("--grid",
                                 "is required with --upper grid (the default): give --grid FILE, or "
                                 "--upper water to take the model's bottom of the water instead");
    }
    auto request = std::make_shared<RunRequest>(BuildRequest(*args));
    // Each extra output is compared with the run's own files and with the extra outputs checked
    // before it: the map with the result grid, then the layers file with both. That way each pair
    // is compared once.
    CheckExtraOutput("--grid-output", args->gridOutput, ResultGridFormatOf(args->gridOutput).has_value(),
                     kResultGridExtensions, *request);
    CheckResultGridCells(*args, request->options.cells);
#ifdef CRUSTDENS_WITH_MAP
    CheckExtraOutput("--map", args->map, MapFormatOf(args->map).has_value(), kMapExtensions, *request,
                     args->gridOutput);
#endif
    CheckExtraOutput("--layers-output", args->layersOutput, LowercaseExtension(args->layersOutput) == "nc",
                     ".nc (netCDF)", *request, args->gridOutput);
#ifdef CRUSTDENS_WITH_MAP
    // CheckExtraOutput takes one other output at a time, hence a second call for the map. The call
    // above has already judged the extension, so true is passed for it.
    CheckExtraOutput("--layers-output", args->layersOutput, true, ".nc (netCDF)", *request, args->map);
#else
    if (!args->map.empty()) {
      throw CLI::ValidationError("--map",
                                 "is not available: this crustdens was built without the map (it needs "
                                 "Qt; configure with -DCRUSTDENS_BUILD_GUI=ON)");
    }
#endif
    // Comes last, so that a throw from any check above leaves action unset and no run can start.
    // The copied pointers keep the arguments and the request alive until main calls it.
    action = [args, request] { return Run(*args, *request); };
  });
}

}  // namespace crustdens::cli
