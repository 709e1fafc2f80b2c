// Damaged copies of every grid that loads (the fixtures under tests/data and, when present, the
// sample grids beside the project): cut short at many lengths and with bytes flipped. Each copy
// must either fail to load, or load as a complete, consistent grid; a copy cut inside its nodes
// must fail with a message. Nothing may crash (the sanitizer build runs this too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "GridChecks.h"
#include "ScratchFile.h"
#include "TestFiles.h"
#include "grid/formats/FormatReaders.h"
#include "grid/model/GridImport.h"

namespace crustdens::fuzz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Loaded {
  bool ok = false;
  std::string problem;
  std::vector<std::string> messages;
};

// The node memory granted is that of the undamaged file, so that a cut file whose header still
// fits is read (and must fail), rather than left on disk as too big.
Loaded Load(ScratchFile& file, const Bytes& bytes, double cap, GridImport* keep = nullptr) {
  Loaded result;
  if (!file.Write(bytes.data(), bytes.size())) {
    result.problem = "cannot write the scratch file";
    return result;
  }
  const int freeBefore = LowestFreeDescriptor();
  {
    MessageLog log;
    GridImport grid(log.Sink());
    result.ok = grid.LoadGrid(file.Path());
    result.problem = CheckAfterLoad(grid, result.ok, log, bytes, cap);
    result.messages = log.texts;
    if (keep != nullptr && result.ok) {
      keep->formatCode = grid.formatCode;
      keep->nx = grid.nx;
      keep->ny = grid.ny;
    }
  }
  if (result.problem.empty() && LowestFreeDescriptor() != freeBefore)
    result.problem = "a file descriptor leaked";
  return result;
}

// A Surfer binary file that still starts with its tag is recognised by its reader, which must
// then say why it cannot load it.
bool TagKept(const Bytes& bytes, std::int32_t format) {
  const char* tag = format == kFormatSurfer7 ? "DSRB" : format == kFormatSurfer6 ? "DSBB" : nullptr;
  return tag != nullptr && bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, tag);
}

bool IsSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Offset just after the header lines of a text grid: five for Surfer ASCII, and for ESRI ASCII
// every leading line that starts with a keyword.
std::size_t TextHeaderEnd(const Bytes& bytes, std::int32_t format) {
  std::size_t pos = 0;
  for (int line = 0; pos < bytes.size(); ++line) {
    if (format == kFormatSurferAscii && line == 5) return pos;
    if (format == kFormatEsriAscii) {
      std::size_t first = pos;
      while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\t')) ++first;
      if (first >= bytes.size() || !std::isalpha(bytes[first])) return pos;
    }
    while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
    if (pos < bytes.size()) ++pos;
  }
  return pos;
}

// The lengths at which a cut leaves the nodes incomplete: [first, last). Empty when the layout is
// not what this test understands (extra text after the nodes, say).
std::optional<std::pair<std::size_t, std::size_t>> NodeCutRange(const Bytes& bytes, const GridImport& g) {
  const std::size_t nodes = g.NodeCount();
  switch (g.formatCode) {
    case kFormatSurfer7: {
      // The nodes follow the data section's tag and length, which follow the grid section.
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      const std::size_t grid = text.find("GRID");
      const std::size_t data = grid == std::string_view::npos ? grid : text.find("DATA", grid + 80);
      if (data == std::string_view::npos) return std::nullopt;
      return std::make_pair(data + 8, data + 8 + 8 * nodes);
    }
    case kFormatSurfer6:
      return std::make_pair(std::size_t{56}, 56 + 4 * nodes);
    case kFormatGeosoft: {
      // The element size is the header's first field; a compressed grid (1024 added) has no one
      // range of nodes.
      const std::size_t element = bytes.size() >= 2 ? bytes[0] | bytes[1] << 8 : 0;
      if (element > 8) return std::nullopt;
      return std::make_pair(std::size_t{512}, 512 + element * nodes);
    }
    case kFormatSurferAscii:
    case kFormatEsriAscii: {
      const std::size_t header = TextHeaderEnd(bytes, g.formatCode);
      std::vector<std::size_t> starts;
      for (std::size_t i = header; i < bytes.size(); ++i) {
        if (!IsSpace(bytes[i]) && (i == header || IsSpace(bytes[i - 1]))) starts.push_back(i);
      }
      if (starts.size() != nodes) return std::nullopt;
      // Cut at or before the start of the last node, at least one node is missing.
      return std::make_pair(header, starts.back() + 1);
    }
    default:
      return std::nullopt;
  }
}

// Files above this size get fewer damaged copies: each load of one costs a full read.
constexpr std::size_t kLargeFile = 64 * 1024;

std::vector<std::size_t> CutLengths(std::size_t size,
                                    std::optional<std::pair<std::size_t, std::size_t>> nodes) {
  std::set<std::size_t> lengths;
  const std::size_t step = size > kLargeFile ? 8 : 1;
  for (std::size_t n = 0; n < std::min<std::size_t>(size, 160); n += step) lengths.insert(n);
  for (std::size_t k = 0; k < 48; ++k) lengths.insert(size * k / 48);
  if (nodes) {
    for (std::size_t edge : {nodes->first, nodes->second}) {
      for (std::size_t d = 0; d < 3; ++d) {
        lengths.insert(edge + d);
        if (edge >= d + 1) lengths.insert(edge - d - 1);
      }
    }
  }
  std::vector<std::size_t> out;
  for (std::size_t n : lengths) {
    if (n < size) out.push_back(n);
  }
  return out;
}

struct Flip {
  std::size_t at;
  std::uint8_t mask;
};

std::vector<Flip> Flips(std::size_t size) {
  std::vector<Flip> flips;
  const std::size_t header = std::min<std::size_t>(size, 128);
  const bool large = size > kLargeFile;
  for (std::size_t at = 0; at < header; ++at) {
    if (large) {
      flips.push_back({at, 0xFF});
    } else {
      for (std::uint8_t mask : {0x01, 0x80, 0xFF}) flips.push_back({at, mask});
    }
  }
  const std::size_t spread = large ? 16 : 64;
  for (std::size_t k = 0; k < spread && size > header; ++k) {
    flips.push_back({header + (size - header) * k / spread, 0xFF});
  }
  return flips;
}

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> Candidates() {
  std::vector<fs::path> files;
  const fs::path folders[] = {fs::path(CRUSTDENS_TEST_DATA), fs::path(CRUSTDENS_SHARED_DATA) / "grids"};
  for (const fs::path& dir : folders) {
    if (!testfiles::RealDataPresent(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.file_size() <= 2u * 1024 * 1024) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DamagedGrids, FailWithAMessageOrLoadCompletely) {
  ScratchFile file;
  ASSERT_TRUE(file.Valid());
  int subjects = 0;
  std::set<std::int32_t> formats;
  for (const fs::path& path : Candidates()) {
    const Bytes original = ReadBytes(path);
    GridImport shape;
    const double cap = NodeMemoryCap(original.size());
    const Loaded whole = Load(file, original, cap, &shape);
    EXPECT_EQ(whole.problem, "") << path;
    if (!whole.ok || !whole.problem.empty()) continue;
    // Rasters read through GDAL are damaged inside GDAL and its format libraries, not in our
    // code; Debian's libnetcdf 4.9.0 crashes on some cut netCDF-3 headers (NC_hashmapadd).
    if (shape.formatCode == kFormatGdal) continue;
    ++subjects;
    formats.insert(shape.formatCode);
    SCOPED_TRACE(path.string());
    const auto nodeCuts = NodeCutRange(original, shape);
    for (std::size_t length : CutLengths(original.size(), nodeCuts)) {
      const Bytes shorter(original.begin(), original.begin() + length);
      const Loaded cut = Load(file, shorter, cap);
      EXPECT_EQ(cut.problem, "") << "cut at " << length;
      EXPECT_TRUE(cut.ok || !cut.messages.empty() || !TagKept(shorter, shape.formatCode))
          << "cut at " << length << " fails silently";
      if (nodeCuts && length >= nodeCuts->first && length < nodeCuts->second) {
        EXPECT_FALSE(cut.ok) << "cut inside the nodes at " << length << " still loads";
        EXPECT_FALSE(cut.messages.empty()) << "cut inside the nodes at " << length << " fails silently";
      }
    }
    for (const Flip& flip : Flips(original.size())) {
      Bytes damaged = original;
      damaged[flip.at] ^= flip.mask;
      const Loaded flipped = Load(file, damaged, cap);
      EXPECT_EQ(flipped.problem, "") << "byte " << flip.at << " ^ " << int(flip.mask);
      EXPECT_TRUE(flipped.ok || !flipped.messages.empty() || !TagKept(damaged, shape.formatCode))
          << "byte " << flip.at << " ^ " << int(flip.mask) << " fails silently";
    }
  }
  // The fixtures under tests/data hold every format with a reader of its own: each must have
  // loaded, or its reader went untested here.
  for (const NativeReader& reader : kNativeReaders) {
    EXPECT_EQ(formats.count(reader.format), 1u) << "no grid of format " << reader.format << " loaded";
  }
  RecordProperty("subjects", subjects);
}

}  // namespace
}  // namespace crustdens::fuzz
