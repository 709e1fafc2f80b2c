// crustdens: the command-line front end.
#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdio>
#include <exception>
#include <new>

#include "cli/Commands.h"
#include "version/Version.h"

int main(int argc, char** argv) {
  // The environment's locale reaches messages only: input lines are read with "." unless
  // --decimal-separator says otherwise, and nothing in the output depends on it.
  std::setlocale(LC_ALL, "");
  CLI::App app{"crustdens: volume-weighted crust and topography densities of the cells of a crustal model"};
  app.require_subcommand(1);
  app.set_version_flag("--version", crustdens::VersionLine("crustdens"));
  // The whole tree at once: the manual page is made from it.
  app.set_help_all_flag("--help-all", "Print the help of every subcommand and exit");
  crustdens::cli::CommandAction action;
  crustdens::cli::AddRunCommand(app, action);
  crustdens::cli::AddGridInfoCommand(app, action);
  crustdens::cli::AddImportCrust1Command(app, action);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }
  if (!action) return 2;
  // The core reports its failures as results; what escapes it (memory that could not be had) ends
  // the run early, with its reason, as any other early end does.
  try {
    return action();
  } catch (const std::bad_alloc&) {
    std::fputs("crustdens: not enough memory to go on\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "crustdens: %s\n", e.what());
  }
  return 1;
}
