// crustdens-map-render: draws the density map of a run's output file as PNG, JPEG or SVG
// (by the output's extension), without a display. The output file holds no volumes, so the weighted mean
// comes from the run's summary (crustdens run --json prints it as weighted_density) when it is to appear in
// the title.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "map/DensityMap.h"
#include "map/HeadlessGui.h"
#include "map/RunOutputCells.h"
#include "output/WrittenCells.h"
#include "version/Version.h"

namespace {

// Failures while reading the run's output or drawing the map end here with status 1. Bad arguments
// return 2 instead, so a calling script can tell the two apart.
int Fail(const std::string& message) {
  std::fprintf(stderr, "crustdens-map-render: %s\n", message.c_str());
  return 1;
}

// A number, or "n/a" / "null" for a run whose mean is undefined.
bool ParseMean(const std::string& text, std::optional<double>& mean) {
  if (text == "n/a" || text == "null") {
    mean.reset();
    return true;
  }
  double value = 0.0;
  // The whole text has to be a number: for "2.67x" from_chars stops at the x, ptr falls short of
  // the end and the text is refused. On failure mean is left as it was.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  mean = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"crustdens-map-render: the density map of a run's output file as PNG, JPEG or SVG"};
  std::string input, output, type, mean;
  crustdens::MapStyle style;
  app.set_version_flag("--version", crustdens::VersionLine("crustdens-map-render"));
  app.add_option("--input", input, "output file of a run")->required();
  app.add_option("--output", output, "map file to write: .png, .jpg, .jpeg or .svg")->required();
  app.add_option("--type", type, "the run's density type")
      ->required()
      ->check(CLI::IsMember({"topo", "crust"}));
  app.add_option("--weighted-mean", mean, "the run's weighted density, or n/a; omitted: not in the title");
  std::string cellSize = "1";
  app.add_option("--cell-size", cellSize, "the run's cell size in degrees (crustdens run --cell-size)")
      ->capture_default_str();
  app.add_option("--pixels-per-degree", style.pixelsPerDegree, "0: chosen from the extent");
  app.add_option("--scale-min", style.scaleMin, "fixed colour scale, lower end (with --scale-max)");
  app.add_option("--scale-max", style.scaleMax, "fixed colour scale, upper end (with --scale-min)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit prints the help, the version or the parse error. Help and version give 0 and stay 0;
    // the library's various error codes all become 2.
    const int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }

  // Tested before the input is opened, so a name without a known extension fails at once.
  if (!crustdens::MapFormatOf(output)) {
    std::fprintf(stderr, "crustdens-map-render: --output: the name must end in %s\n",
                 crustdens::kMapExtensions);
    return 2;
  }
  const std::optional<double> size = crustdens::CellGrid::ParseSize(cellSize);
  // Text that is no size and a size that makes no grid both leave cells empty and share the
  // message below.
  const std::optional<crustdens::CellGrid> cells = size ? crustdens::CellGrid::OfSize(*size) : std::nullopt;
  if (!cells) {
    std::fprintf(stderr, "crustdens-map-render: --cell-size: %s\n", crustdens::CellGrid::SizeRule().c_str());
    return 2;
  }
  crustdens::MapData data;
  data.cellGrid = *cells;
  // IsMember has let only topo and crust through, so whatever is not topo is crust.
  data.densityType = type == "topo" ? crustdens::DensityType::Topo : crustdens::DensityType::Crust;
  // An empty text counts as the option being omitted. With "n/a" the flag is set while
  // weightedDensity stays empty, which tells an undefined mean from one not asked for.
  data.showWeightedDensity = !mean.empty();
  if (!mean.empty() && !ParseMean(mean, data.weightedDensity)) {
    std::fprintf(stderr, "crustdens-map-render: --weighted-mean: not a number: %s\n", mean.c_str());
    return 2;
  }
  std::string error;
  std::uint64_t offGlobe = 0;
  // Cells off the globe do not fail the read: they are counted, reported below, and the rest is
  // drawn.
  if (!crustdens::ReadRunOutputCells(input, data.cells, error, &offGlobe, *cells)) return Fail(error);
  if (offGlobe > 0) {
    std::fprintf(stderr, "crustdens-map-render: %s\n", crustdens::OffGlobeText(offGlobe, "map").c_str());
  }

  // Not named again, but as a local it lives through the SaveMap call.
  crustdens::HeadlessGui gui;
  if (!crustdens::SaveMap(output, data, error, style)) return Fail(error);
  return 0;
}
