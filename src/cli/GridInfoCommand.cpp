// crustdens grid-info: reads an elevation grid the way a run does, row block by row block in
// bounded memory, and prints its fields, so that a user can check a grid before a long run.
#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/MessageSink.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "grid/GridHeader.h"
#include "grid/GridInfoFields.h"
#include "grid/formats/OpenGrid.h"
#include "grid/source/GridRowSource.h"

namespace crustdens::cli {

namespace {

struct GridInfoOptions {
  std::string path;
  bool json = false;
};

void PrintJson(const GridHeader& grid) {
  nlohmann::ordered_json out;
  for (const GridInfoField& field : GridInfoFields(grid)) {
    std::visit(
        [&out, &field](const auto& value) {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>) {
            out[field.name] = nullptr;
          } else {
            out[field.name] = value;
          }
        },
        field.value);
  }
  std::cout << out.dump(2) << '\n';
}

void PrintText(const GridHeader& grid) {
  for (const GridInfoField& field : GridInfoFields(grid)) {
    const std::string value = std::visit(
        [](const auto& v) -> std::string {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, double>) {
            return fmt::format("{:.15g}", v);
          } else if constexpr (std::is_same_v<T, std::string>) {
            return v;
          } else if constexpr (std::is_same_v<T, std::monostate>) {
            return "n/a";
          } else {
            return std::to_string(v);
          }
        },
        field.value);
    const bool stddev = std::string_view(field.name) == "zstddev" && value != "n/a";
    std::cout << fmt::format("{:<12}{}{}\n", field.name, value,
                             stddev ? fmt::format(" ({})", kStddevKind) : "");
  }
}

int Cancelled() {
  std::cerr << "crustdens: grid-info cancelled\n";
  return kExitCancelled;
}

int RunGridInfo(const GridInfoOptions& options) {
  // A read that a cancel cut short is no damaged grid: the reader's word on it is not shown.
  const MessageSink sink = [](std::string_view text) {
    if (!Interrupted()) std::cerr << "crustdens: " << text << '\n';
  };
  // A long read (a padded file, a stream that never ends, a huge virtual grid) stops at Ctrl-C.
  const InterruptGuard guard;
  OpenGridOptions open;
  open.cancel = &InterruptFlag();
  bool told = false;
  const std::unique_ptr<GridRowSource> rows = OpenGridRows(options.path, sink, open, told);
  if (Interrupted()) return Cancelled();
  if (!rows) {
    // A reader that found a damaged grid has said why; otherwise no reader knew the file.
    if (!told) std::cerr << "crustdens: " << UnknownGridFormat(options.path) << '\n';
    return 1;
  }
  // The statistics gather as the rows pass; no row is kept.
  while (!Interrupted() && rows->NextRows()) {
  }
  if (Interrupted()) return Cancelled();
  if (rows->Failed()) return 1;
  const GridHeader& grid = rows->Header();
  if (options.json) {
    PrintJson(grid);
  } else {
    PrintText(grid);
  }
  return 0;
}

}  // namespace

void AddGridInfoCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<GridInfoOptions>();
  auto* command = app.add_subcommand("grid-info", "Read an elevation grid and print its fields");
  command
      ->add_option(
          "FILE", options->path,
          "Grid file (Surfer 7, Surfer 6, Geosoft, Surfer ASCII, ESRI ASCII, or a raster GDAL "
          "opens: netCDF, GMT grids, GeoTIFF; a netCDF variable as FILE?NAME or NETCDF:\"FILE\":NAME)")
      ->required();
  command->add_flag("--json", options->json, "Print one JSON object");
  command->callback([&action, options] { action = [options] { return RunGridInfo(*options); }; });
}

}  // namespace crustdens::cli
