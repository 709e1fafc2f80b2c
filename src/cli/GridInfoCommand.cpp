// crustdens grid-info: not available in this build yet.
#include <iostream>

#include "cli/Commands.h"

namespace crustdens::cli {

void AddGridInfoCommand(CLI::App& app, CommandAction& action) {
  auto* command = app.add_subcommand("grid-info", "Load an elevation grid and print its fields");
  command->callback([&action] {
    action = [] {
      std::cerr << "crustdens: grid-info is not available in this build\n";
      return 2;
    };
  });
}

}  // namespace crustdens::cli
