// crustdens grid-info: reads an elevation grid the way a run does, row block by row block in
// bounded memory, and prints its fields, so that a user can check a grid before a long run.
#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/Commands.h"
#include "gridimport/GridFormatName.h"
#include "gridimport/GridRows.h"

namespace crustdens::cli {

namespace {

struct GridInfoOptions {
  std::string path;
  bool json = false;
};

void PrintJson(const GridHeader& grid, const std::string& format) {
  nlohmann::ordered_json out;
  out["format"] = format;
  out["nx"] = grid.nx;
  out["ny"] = grid.ny;
  out["xmin"] = grid.xmin;
  out["xmax"] = grid.xmax;
  out["ymin"] = grid.ymin;
  out["ymax"] = grid.ymax;
  out["dx"] = grid.dx;
  out["dy"] = grid.dy;
  out["zmin"] = grid.zmin;
  out["zmax"] = grid.zmax;
  out["zmean"] = grid.zmean;
  out["zstddev"] = grid.zstddev;
  out["blank_count"] = grid.blankCount;
  std::cout << out.dump(2) << '\n';
}

void PrintText(const GridHeader& grid, const std::string& format) {
  auto number = [](double v) { return fmt::format("{:.15g}", v); };
  auto line = [](const char* key, const std::string& value) {
    std::cout << fmt::format("{:<12}{}\n", key, value);
  };
  line("format", format);
  line("nx", std::to_string(grid.nx));
  line("ny", std::to_string(grid.ny));
  line("xmin", number(grid.xmin));
  line("xmax", number(grid.xmax));
  line("ymin", number(grid.ymin));
  line("ymax", number(grid.ymax));
  line("dx", number(grid.dx));
  line("dy", number(grid.dy));
  line("zmin", number(grid.zmin));
  line("zmax", number(grid.zmax));
  line("zmean", number(grid.zmean));
  line("zstddev", number(grid.zstddev));
  line("blank_count", std::to_string(grid.blankCount));
}

int RunGridInfo(const GridInfoOptions& options) {
  const MessageSink sink = [](std::string_view text) { std::cerr << "crustdens: " << text << '\n'; };
  bool told = false;
  const std::unique_ptr<GridRowSource> rows = OpenGridRows(options.path, sink, OpenGridOptions{}, told);
  if (!rows) {
    // A reader that found a damaged grid has said why; otherwise no reader knew the file.
    if (!told) std::cerr << "crustdens: " << options.path << " is not a grid in a format crustdens reads\n";
    return 1;
  }
  // The statistics gather as the rows pass; no row is kept.
  while (rows->NextRows()) {
  }
  if (rows->Failed()) return 1;
  const GridHeader& grid = rows->Header();
  if (options.json) {
    PrintJson(grid, GridFormatName(grid));
  } else {
    PrintText(grid, GridFormatName(grid));
  }
  return 0;
}

}  // namespace

void AddGridInfoCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<GridInfoOptions>();
  auto* command = app.add_subcommand("grid-info", "Read an elevation grid and print its fields");
  command
      ->add_option("FILE", options->path, "Grid file (Surfer 7, Surfer 6, Geosoft, Surfer ASCII, ESRI ASCII)")
      ->required();
  command->add_flag("--json", options->json, "Print one JSON object");
  command->callback([&action, options] { action = [options] { return RunGridInfo(*options); }; });
}

}  // namespace crustdens::cli
