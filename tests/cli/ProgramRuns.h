// The command-line tests' view of a run of the program: a shell line run in a folder with its
// exit status and both output streams, and the cells of a run's text output.
#pragma once

#include <fmt/format.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "TestFiles.h"

namespace crustdens::testfiles {

struct ProgramResult {
  int status = -1;
  std::string out, err;
};

// Runs a shell command line in folder; its standard output and errors go through files there.
inline ProgramResult RunInFolder(const std::filesystem::path& folder, const std::string& line) {
  const std::string command =
      fmt::format("cd '{}' && {{ {} ; }} >stdout.txt 2>stderr.txt", folder.string(), line);
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(folder / "stdout.txt"),
          ReadBytes(folder / "stderr.txt")};
}

// The cells of a run's text output: (lon, lat) -> density with three decimals.
inline std::map<std::pair<double, double>, double> TextOutputCells(const std::filesystem::path& output) {
  std::ifstream in(output);
  std::string header;
  std::getline(in, header);
  std::map<std::pair<double, double>, double> cells;
  for (double lon, lat, bottom, density; in >> lon >> lat >> bottom >> density;) cells[{lon, lat}] = density;
  return cells;
}

// A model of one land cell of 1 arc-minute (bnds.dat and rho.dat in folder), whose result grid of
// the globe is 21600 x 10800 cells; the cell's centre as "lon lat".
inline std::string WriteOneArcMinuteCell(const std::filesystem::path& folder) {
  const std::string lonLat = "10.008333333333333 20.008333333333333";
  std::ofstream(folder / "bnds.dat") << lonLat << " 500 500 500 200 -800 -1000 -15000 -25000 -35000 -45000\n";
  std::ofstream(folder / "rho.dat") << lonLat << " 1.02 0.92 2.1 2.3 2.45 2.75 2.85 2.95 3.35\n";
  return lonLat;
}

// --cell-size of that model: 1/60 as the decimal nearest to it.
inline constexpr const char* kOneArcMinute = "0.016666666666666666";

}  // namespace crustdens::testfiles
