// The netCDF targets: a scratch file of the bytes, read the two ways each target compares.
#include "NetcdfTargets.h"

#include <cpl_vsi.h>
#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <vector>

#include "GridChecks.h"
#include "ScratchFile.h"
#include "grid/GridHeader.h"
#include "grid/formats/NetcdfClassicHeader.h"
#include "grid/formats/OpenGrid.h"
#include "grid/source/GridRowSource.h"

namespace crustdens::fuzz {

namespace {

ScratchFile& Scratch() {
  static ScratchFile file;
  return file;
}

// The bytes with a classic netCDF signature ("CDF" and version 1, 2 or 5, chosen by the fourth
// byte): what these targets test is decided for classic files only, and any other signature
// would send the bytes into GDAL's other format libraries (HDF5 and its leaks among them).
std::vector<std::uint8_t> AsClassicNetcdf(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  if (bytes.size() < 4) return bytes;
  constexpr std::uint8_t kVersions[] = {1, 2, 5};
  const std::uint8_t version =
      bytes[3] == 1 || bytes[3] == 2 || bytes[3] == 5 ? bytes[3] : kVersions[bytes[3] % 3];
  bytes[0] = 'C';
  bytes[1] = 'D';
  bytes[2] = 'F';
  bytes[3] = version;
  return bytes;
}

std::unique_ptr<GridRowSource> Open(const std::string& path, bool direct, MessageLog& messages) {
  OpenGridOptions options;
  options.netcdfDirect = direct;
  bool told = false;
  return OpenGridRows(path, messages.Sink(), options, told);
}

// Every block of the two readings, then their failure and statistics.
std::string CompareReadings(GridRowSource& direct, GridRowSource& gdal) {
  const std::size_t nx = direct.Header().nx;
  if (gdal.Header().nx != nx || gdal.Header().ny != direct.Header().ny)
    return "the two readings differ in size";
  while (true) {
    const RowBlock a = direct.NextRows();
    const RowBlock b = gdal.NextRows();
    if (a.firstRow != b.firstRow || a.rows != b.rows)
      return fmt::format("the direct reading gave rows {}+{}, GDAL's {}+{}", a.firstRow, a.rows, b.firstRow,
                         b.rows);
    if (!a) break;
    if (std::memcmp(a.nodes, b.nodes, a.rows * nx * sizeof(float)) != 0)
      return fmt::format("the direct reading's nodes from row {} differ from GDAL's", a.firstRow);
  }
  if (direct.Failed() != gdal.Failed())
    return fmt::format("only one reading failed (direct: {})", direct.Failed());
  const GridHeader &h = direct.Header(), &g = gdal.Header();
  if (!direct.Failed() &&
      (h.blankCount != g.blankCount || std::memcmp(&h.zmean, &g.zmean, sizeof h.zmean) != 0 ||
       h.zmin != g.zmin || h.zmax != g.zmax))
    return "the direct reading's statistics differ from GDAL's";
  return {};
}

}  // namespace

std::string RunNetcdfDirect(const std::uint8_t* input, std::size_t inputSize) {
  const std::vector<std::uint8_t> bytes = AsClassicNetcdf(input, inputSize);
  ScratchFile& file = Scratch();
  if (!file.Valid() || !file.Write(bytes.data(), bytes.size())) return "cannot write the scratch file";
  const int freeBefore = LowestFreeDescriptor();
  std::string problem;
  {
    MessageLog directMessages, gdalMessages;
    const auto direct = Open(file.Path(), true, directMessages);
    const auto gdal = Open(file.Path(), false, gdalMessages);
    if (!direct != !gdal) {
      problem = fmt::format("only one reading opened the file (direct: {})", direct != nullptr);
    } else if (direct) {
      problem = CompareReadings(*direct, *gdal);
    }
  }
  if (problem.empty() && LowestFreeDescriptor() != freeBefore) problem = "a file descriptor leaked";
  return problem;
}

std::string RunGdalVsiGuard(const std::uint8_t* input, std::size_t inputSize) {
  const std::vector<std::uint8_t> bytes = AsClassicNetcdf(input, inputSize);
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  ScratchFile& file = Scratch();
  if (!file.Valid() || !file.Write(data, size)) return "cannot write the scratch file";
  // A name of its own for each input: GDAL keeps what it learnt of a gzipped file (its size) by
  // its name.
  static std::uint64_t inputs = 0;
  const std::string gzipped = fmt::format("/vsimem/fuzz_guard_{}.nc.gz", inputs++);
  VSILFILE* out = VSIFOpenL(("/vsigzip/" + gzipped).c_str(), "wb");
  if (!out) return "cannot write the gzipped copy";
  const bool written = VSIFWriteL(data, 1, size, out) == size;
  VSIFCloseL(out);
  if (!written) return "cannot write the gzipped copy";
  const std::string path = "/vsigzip/" + gzipped;
  const ClassicNetcdfHeader plain = ReadClassicNetcdfHeader(file.Path());
  const ClassicNetcdfHeader virtualFile = ReadClassicNetcdfHeader(path);
  std::string problem;
  if (plain.classic != virtualFile.classic || plain.fault != virtualFile.fault ||
      plain.variables.size() != virtualFile.variables.size()) {
    problem = fmt::format("the header check says \"{}\" of the file and \"{}\" through /vsigzip/",
                          plain.fault.value_or("sound"), virtualFile.fault.value_or("sound"));
  } else {
    MessageLog messages;
    GridImport grid(messages.Sink());
    const bool loaded = grid.LoadGrid(path);
    problem = CheckAfterLoad(grid, loaded, messages, std::span<const std::uint8_t>(data, size),
                             NodeMemoryCap(size));
  }
  VSIUnlink(gzipped.c_str());
  return problem;
}

}  // namespace crustdens::fuzz
