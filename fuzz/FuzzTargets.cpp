// Grid targets write the bytes to a scratch file (the readers take paths) and load it with a node
// memory cap; the line target runs normalisation and both parsers under both separators, and reads
// the bytes as a file of lines.
#include "FuzzTargets.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "GridChecks.h"
#include "LineChecks.h"
#include "NetcdfTargets.h"
#include "ScratchFile.h"
#include "grid/model/GridImport.h"

namespace crustdens::fuzz {

namespace {

using Reader = int (GridImport::*)(const std::string&);

ScratchFile& Scratch() {
  static ScratchFile file;
  return file;
}

// Runs `load` on a fresh grid over a file holding the bytes; checks the grid while it lives and
// the file descriptors once it is gone.
template <typename Load>
std::string WithGridFile(const std::uint8_t* data, std::size_t size, Load load) {
  ScratchFile& file = Scratch();
  if (!file.Valid() || !file.Write(data, size)) return "cannot write the scratch file";
  const int freeBefore = LowestFreeDescriptor();
  std::string problem;
  {
    const double cap = NodeMemoryCap(size);
    MessageLog messages;
    GridImport grid(messages.Sink());
    problem = load(grid, file.Path(), messages, std::span<const std::uint8_t>(data, size), cap);
  }
  if (problem.empty() && LowestFreeDescriptor() != freeBefore) problem = "a file descriptor leaked";
  return problem;
}

std::string RunLoadGrid(const std::uint8_t* data, std::size_t size) {
  return WithGridFile(data, size,
                      [](GridImport& grid, const std::string& path, const MessageLog& messages,
                         std::span<const std::uint8_t> input, double cap) {
                        grid.tryGdal = false;
                        const bool loaded = grid.LoadGrid(path);
                        std::string problem = CheckAfterLoad(grid, loaded, messages, input, cap);
                        if (problem.empty()) {
                          // A second load on the same object must first let go of the first one.
                          const bool again = grid.LoadGrid(path);
                          if (again != loaded)
                            return fmt::format("second load of the same bytes gave {}", again);
                          problem = CheckAfterLoad(grid, again, messages, input, cap);
                        }
                        return problem;
                      });
}

template <Reader reader, std::int32_t format>
std::string RunReader(const std::uint8_t* data, std::size_t size) {
  return WithGridFile(data, size,
                      [](GridImport& grid, const std::string& path, const MessageLog& messages,
                         std::span<const std::uint8_t> input, double cap) {
                        const int result = (grid.*reader)(path);
                        return CheckAfterRead(grid, result, format, messages, input, cap);
                      });
}

std::string RunInputLines(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (char separator : {'.', ','}) {
    if (std::string problem = CheckInputLine(text, separator); !problem.empty()) return problem;
  }
  return CheckLineReader(text);
}

constexpr std::array<Target, 9> kTargets{{
    {"load_grid", &RunLoadGrid},
    {"surfer7", &RunReader<&GridImport::ReadSurfer7Grid, kFormatSurfer7>},
    {"surfer6", &RunReader<&GridImport::ReadSurfer6BinaryGrid, kFormatSurfer6>},
    {"geosoft", &RunReader<&GridImport::ReadGeosoftGrid, kFormatGeosoft>},
    {"surfer_ascii", &RunReader<&GridImport::ReadSurferAsciiGrid, kFormatSurferAscii>},
    {"esri_ascii", &RunReader<&GridImport::ReadEsriAsciiGrid, kFormatEsriAscii>},
    {"input_lines", &RunInputLines},
    {"netcdf_direct", &RunNetcdfDirect},
    {"gdal_vsi_guard", &RunGdalVsiGuard},
}};

}  // namespace

std::span<const Target> Targets() { return kTargets; }

const Target* FindTarget(std::string_view name) {
  for (const Target& t : kTargets) {
    if (name == t.name) return &t;
  }
  return nullptr;
}

}  // namespace crustdens::fuzz
