// The subcommands of the command-line front end; each file registers one.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace crustdens::cli {

// A registered subcommand sets the action to run once parsing succeeded; it returns the exit
// status.
using CommandAction = std::function<int()>;

void AddGridInfoCommand(CLI::App& app, CommandAction& action);
void AddRunCommand(CLI::App& app, CommandAction& action);
void AddImportCrust1Command(CLI::App& app, CommandAction& action);

}  // namespace crustdens::cli
