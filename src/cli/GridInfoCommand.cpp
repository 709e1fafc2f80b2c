// crustdens grid-info: loads an elevation grid the way a run does and prints its fields, so that
// a user can check a grid before a long run.
#include <fmt/format.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "gridimport/GridFormatName.h"
#include "gridimport/GridImport.h"

namespace crustdens::cli {

namespace {

struct GridInfoOptions {
  std::string path;
  bool json = false;
};

// The node figures exist only for a grid whose nodes were read.
struct NodeFigures {
  double zmean;
  double zstddev;
  std::uint32_t blankCount;
};

void PrintJson(const TGridImport& grid, const std::string& format, const std::optional<NodeFigures>& nodes) {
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
  out["zmean"] = nodes ? nlohmann::ordered_json(nodes->zmean) : nullptr;
  out["zstddev"] = nodes ? nlohmann::ordered_json(nodes->zstddev) : nullptr;
  out["blank_count"] = nodes ? nlohmann::ordered_json(nodes->blankCount) : nullptr;
  std::cout << out.dump(2) << '\n';
}

void PrintText(const TGridImport& grid, const std::string& format, const std::optional<NodeFigures>& nodes) {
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
  line("zmean", nodes ? number(nodes->zmean) : "n/a");
  line("zstddev", nodes ? number(nodes->zstddev) : "n/a");
  line("blank_count", nodes ? std::to_string(nodes->blankCount) : "n/a");
}

int RunGridInfo(const GridInfoOptions& options) {
  bool told = false;
  TGridImport grid([&told](std::string_view text) {
    told = true;
    std::cerr << "crustdens: " << text << '\n';
  });
  const bool loaded = grid.LoadGrid(options.path);
  const std::string format = GridFormatName(grid);
  if (!loaded || format.empty()) {
    // A reader that found a damaged grid has said why; otherwise no reader knew the file.
    if (!told) std::cerr << "crustdens: " << options.path << " is not a grid in a format crustdens reads\n";
    return 1;
  }
  std::optional<NodeFigures> nodes;
  if (grid.inMemory) nodes = NodeFigures{grid.zmean, grid.zstddev, grid.blankCount};
  if (options.json) {
    PrintJson(grid, format, nodes);
  } else {
    PrintText(grid, format, nodes);
  }
  if (!nodes) {
    std::cerr << "crustdens: the nodes of " << options.path
              << " were not loaded (the grid does not fit in memory); a run cannot use it\n";
    return 1;
  }
  return 0;
}

}  // namespace

void AddGridInfoCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<GridInfoOptions>();
  auto* command = app.add_subcommand("grid-info", "Load an elevation grid and print its fields");
  command
      ->add_option("FILE", options->path, "Grid file (Surfer 7, Surfer 6, Geosoft, Surfer ASCII, ESRI ASCII)")
      ->required();
  command->add_flag("--json", options->json, "Print one JSON object");
  command->callback([&action, options] { action = [options] { return RunGridInfo(*options); }; });
}

}  // namespace crustdens::cli
