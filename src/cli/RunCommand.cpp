// crustdens run: not available in this build yet.
#include <iostream>

#include "cli/Commands.h"

namespace crustdens::cli {

void AddRunCommand(CLI::App& app, CommandAction& action) {
  auto* command = app.add_subcommand("run", "Compute the cell densities of a model");
  command->callback([&action] {
    action = [] {
      std::cerr << "crustdens: run is not available in this build\n";
      return 2;
    };
  });
}

}  // namespace crustdens::cli
