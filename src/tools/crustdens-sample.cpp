// crustdens-sample: writes a synthetic global model and elevation grid to try the program on.
// Everything follows from fixed formulas (no random numbers, no downloads), so every call writes
// the same files: a global grid of an Earth-like planet (oceans, shelves, continents, mountain
// belts, ice sheets) at 15 or 1 arc-minutes, and a crustal model of 1 x 1 degree cells (or of
// another size, a whole number of node spacings) whose land cells are exactly the cells where the
// grid's mean height is above sea level.
//
// The 1 arc-minute grid is the 15 arc-minute relief interpolated bilinearly, roughened by short
// waves whose amplitude grows with the height of the ground. It is produced a band of one row of
// cells at a time, so that neither grid is ever held whole in memory.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "SampleFiles.h"
#include "SamplePlanet.h"
#include "geometry/CellGrid.h"
#include "version/Version.h"

namespace {

using namespace crustdens::sample;

// A global grid with nodes on whole fractions of a degree from -180 to 180 and -90 to 90, both
// edges included.
struct Lattice {
  int perDegree;
  int Nx() const { return 360 * perDegree + 1; }
  int Ny() const { return 180 * perDegree + 1; }
  double Step() const { return 1.0 / perDegree; }
};

constexpr Lattice kCoarse{4};
constexpr Lattice kFine{60};

// The 15 arc-minute relief, row after row from the south.
class CoarseRelief {
 public:
  CoarseRelief() : nodes_(static_cast<std::size_t>(kCoarse.Nx()) * kCoarse.Ny()) {
#pragma omp parallel for schedule(dynamic, 1)
    for (int iy = 0; iy < kCoarse.Ny(); ++iy) {
      const double lat = -90.0 + iy * kCoarse.Step();
      for (int ix = 0; ix < kCoarse.Nx(); ++ix)
        nodes_[static_cast<std::size_t>(iy) * kCoarse.Nx() + ix] =
            static_cast<float>(Elevation(-180.0 + ix * kCoarse.Step(), lat));
    }
  }
  const float* Row(int iy) const { return &nodes_[static_cast<std::size_t>(iy) * kCoarse.Nx()]; }
  float At(int ix, int iy) const { return Row(iy)[ix]; }

 private:
  std::vector<float> nodes_;
};

// Oblique waves sin(m lon + n lat + phase) (lon, lat in radians): whole numbers of waves around
// the globe, so the relief stays periodic in longitude; wavelengths from 4 degrees down to 3 arc-
// minutes.
struct Wave {
  int m, n;
  double phase, weight;
};
constexpr Wave kWaves[] = {
    {89, -71, 1.1, 0.30},     {211, 157, 2.3, 0.25},   {467, -389, 0.7, 0.22},   {1031, 877, 1.9, 0.18},
    {2203, -1847, 2.9, 0.15}, {4441, 3917, 0.5, 0.12}, {7019, -6481, 1.6, 0.10},
};
constexpr int kWaveCount = static_cast<int>(std::size(kWaves));

// The 1 arc-minute relief: the coarse relief interpolated, plus the waves scaled by the ground's
// height and by the cosine of the latitude (none at the poles, which stay single points). Each
// wave is split into a product of a column term and a row term, both computed once.
class FineRelief {
 public:
  explicit FineRelief(const CoarseRelief& coarse) : coarse_(coarse) {
    const int nx = kFine.Nx(), ny = kFine.Ny();
    sinColumn_.resize(static_cast<std::size_t>(kWaveCount) * nx);
    cosColumn_.resize(sinColumn_.size());
    for (int k = 0; k < kWaveCount; ++k) {
      for (int ix = 0; ix < nx; ++ix) {
        const double a = kWaves[k].m * (-180.0 + ix * kFine.Step()) * kDegree;
        sinColumn_[static_cast<std::size_t>(k) * nx + ix] = std::sin(a);
        cosColumn_[static_cast<std::size_t>(k) * nx + ix] = std::cos(a);
      }
    }
    sinRow_.resize(static_cast<std::size_t>(kWaveCount) * ny);
    cosRow_.resize(sinRow_.size());
    for (int k = 0; k < kWaveCount; ++k) {
      for (int iy = 0; iy < ny; ++iy) {
        const double a = kWaves[k].n * (-90.0 + iy * kFine.Step()) * kDegree + kWaves[k].phase;
        sinRow_[static_cast<std::size_t>(k) * ny + iy] = kWaves[k].weight * std::sin(a);
        cosRow_[static_cast<std::size_t>(k) * ny + iy] = kWaves[k].weight * std::cos(a);
      }
    }
  }

  void Row(int iy, float* out) const {
    constexpr int kRatio = kFine.perDegree / kCoarse.perDegree;
    const int nx = kFine.Nx(), ny = kFine.Ny();
    const int cy = std::min(iy / kRatio, kCoarse.Ny() - 2);
    const double u = static_cast<double>(iy - cy * kRatio) / kRatio;
    const double coslat = std::cos((-90.0 + iy * kFine.Step()) * kDegree);
    for (int ix = 0; ix < nx; ++ix) {
      const int cx = std::min(ix / kRatio, kCoarse.Nx() - 2);
      const double t = static_cast<double>(ix - cx * kRatio) / kRatio;
      const double base = (1.0 - u) * ((1.0 - t) * coarse_.At(cx, cy) + t * coarse_.At(cx + 1, cy)) +
                          u * ((1.0 - t) * coarse_.At(cx, cy + 1) + t * coarse_.At(cx + 1, cy + 1));
      double waves = 0.0;
      for (int k = 0; k < kWaveCount; ++k) {
        const std::size_t c = static_cast<std::size_t>(k) * nx + ix;
        const std::size_t r = static_cast<std::size_t>(k) * ny + iy;
        waves += sinColumn_[c] * cosRow_[r] + cosColumn_[c] * sinRow_[r];
      }
      const double roughness = 20.0 + 0.12 * std::max(base, 0.0) + 0.015 * std::max(-base, 0.0);
      out[ix] = static_cast<float>(base + coslat * roughness * waves);
    }
  }

 private:
  const CoarseRelief& coarse_;
  std::vector<double> sinColumn_, cosColumn_, sinRow_, cosRow_;
};

// Mean height of every cell: [row * columns + col], row 0 the southernmost band of cells, col 0
// the cell whose west edge is -180.
using CellMeans = std::vector<double>;

// The model's cells: at most this many degrees, so that a band of cells stays small.
constexpr double kMaxCellSize = 10.0;

// Produces the rows of a lattice, a band of one row of cells at a time, in the order a format
// stores them, and the mean of the nodes of every cell: the nodes from its south-west corner up
// to, not including, its east and north edges, summed row by row from the south.
class RowSource {
 public:
  // Each cell spans nodesPerCell node spacings along each axis.
  RowSource(Lattice lattice, const CoarseRelief& coarse, crustdens::CellGrid cells, int nodesPerCell)
      : lattice_(lattice), coarse_(coarse), cells_(cells), perCell_(nodesPerCell) {
    if (lattice.perDegree == kFine.perDegree) fine_.emplace(coarse);
  }

  template <class Consume>
  void ForEachRow(bool northFirst, CellMeans& means, Consume consume) {
    const int p = perCell_, nx = lattice_.Nx(), ny = lattice_.Ny();
    const auto cellRows = static_cast<int>(cells_.Rows());
    means.assign(static_cast<std::size_t>(cells_.Rows() * cells_.Columns()), 0.0);
    std::vector<float> band(static_cast<std::size_t>(p) * nx);
    std::vector<float> row(nx);
    auto lastRow = [&] {
      Row(ny - 1, row.data());
      consume(ny - 1, row.data());
    };
    if (northFirst) lastRow();
    for (int b = 0; b < cellRows; ++b) {
      const int cellRow = northFirst ? cellRows - 1 - b : b;
      // Rows of a band are independent of each other: computed side by side.
#pragma omp parallel for schedule(dynamic, 1)
      for (int r = 0; r < p; ++r) Row(cellRow * p + r, &band[static_cast<std::size_t>(r) * nx]);
      for (int i = 0; i < p; ++i) {
        const int r = northFirst ? p - 1 - i : i;
        consume(cellRow * p + r, &band[static_cast<std::size_t>(r) * nx]);
      }
      BandMeans(band, cellRow, means);
    }
    if (!northFirst) lastRow();
  }

 private:
  void Row(int iy, float* out) const {
    if (fine_) {
      fine_->Row(iy, out);
    } else {
      std::copy_n(coarse_.Row(iy), kCoarse.Nx(), out);
    }
  }

  void BandMeans(const std::vector<float>& band, int cellRow, CellMeans& means) const {
    const int p = perCell_, nx = lattice_.Nx();
    const auto columns = static_cast<int>(cells_.Columns());
    for (int col = 0; col < columns; ++col) {
      double sum = 0.0;
      for (int r = 0; r < p; ++r) {
        for (int ix = col * p; ix < (col + 1) * p; ++ix) sum += band[static_cast<std::size_t>(r) * nx + ix];
      }
      means[static_cast<std::size_t>(cellRow) * columns + col] = sum / (p * p);
    }
  }

  Lattice lattice_;
  const CoarseRelief& coarse_;
  crustdens::CellGrid cells_;
  int perCell_;
  std::optional<FineRelief> fine_;  // for the fine lattice
};

enum class Format { Surfer6, Surfer7, Esri };

struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void Add(const float* row, int count) {
    const auto [lo, hi] = std::minmax_element(row, row + count);
    low = std::min(low, static_cast<double>(*lo));
    high = std::max(high, static_cast<double>(*hi));
  }
};

// Surfer 6 binary: "DSBB", 16-bit node counts, the limits and the height range as doubles, then
// the nodes as floats, rows from the south. The range is filled in once the rows are written.
bool WriteSurfer6(RowSource& rows, Lattice lattice, const std::filesystem::path& path, CellMeans& means) {
  File file(path);
  if (!file) return false;
  file.Write("DSBB", 4);
  WriteLittleEndian<std::int16_t>(file, static_cast<std::int16_t>(lattice.Nx()));
  WriteLittleEndian<std::int16_t>(file, static_cast<std::int16_t>(lattice.Ny()));
  for (double v : {-180.0, 180.0, -90.0, 90.0, 0.0, 0.0}) WriteLittleEndian(file, v);
  Range range;
  std::vector<unsigned char> bytes(4 * static_cast<std::size_t>(lattice.Nx()));
  rows.ForEachRow(false, means, [&](int, const float* row) {
    range.Add(row, lattice.Nx());
    for (int ix = 0; ix < lattice.Nx(); ++ix)
      std::memcpy(&bytes[4 * ix], LittleEndianBytes(row[ix]).data(), 4);
    file.Write(bytes.data(), bytes.size());
  });
  file.Seek(40);
  WriteLittleEndian(file, range.low);
  WriteLittleEndian(file, range.high);
  return file.Close();
}

// Surfer 7: a header section, a grid section (rows, columns, origin, spacing, height range,
// rotation, blank value) and a data section of doubles, rows from the south.
bool WriteSurfer7(RowSource& rows, Lattice lattice, const std::filesystem::path& path, CellMeans& means) {
  File file(path);
  if (!file) return false;
  const std::int64_t dataBytes = 8 * static_cast<std::int64_t>(lattice.Nx()) * lattice.Ny();
  if (dataBytes > std::numeric_limits<std::int32_t>::max()) {
    fmt::print(stderr, "crustdens-sample: the grid is too large for a Surfer 7 data section\n");
    return false;
  }
  file.Write("DSRB", 4);
  WriteLittleEndian<std::int32_t>(file, 4);
  WriteLittleEndian<std::int32_t>(file, 1);  // version
  file.Write("GRID", 4);
  WriteLittleEndian<std::int32_t>(file, 72);
  WriteLittleEndian<std::int32_t>(file, lattice.Ny());
  WriteLittleEndian<std::int32_t>(file, lattice.Nx());
  for (double v : {-180.0, -90.0, lattice.Step(), lattice.Step(), 0.0, 0.0, 0.0, 1.70141e38})
    WriteLittleEndian(file, v);
  file.Write("DATA", 4);
  WriteLittleEndian<std::int32_t>(file, static_cast<std::int32_t>(dataBytes));
  Range range;
  std::vector<unsigned char> bytes(8 * static_cast<std::size_t>(lattice.Nx()));
  rows.ForEachRow(false, means, [&](int, const float* row) {
    range.Add(row, lattice.Nx());
    for (int ix = 0; ix < lattice.Nx(); ++ix)
      std::memcpy(&bytes[8 * ix], LittleEndianBytes(static_cast<double>(row[ix])).data(), 8);
    file.Write(bytes.data(), bytes.size());
  });
  file.Seek(12 + 8 + 8 + 32);  // the height range in the grid section
  WriteLittleEndian(file, range.low);
  WriteLittleEndian(file, range.high);
  return file.Close();
}

// The first node lies at xllcenter / yllcenter, rows from the north.
bool WriteEsriAscii(RowSource& rows, Lattice lattice, const std::filesystem::path& path, CellMeans& means) {
  File file(path);
  if (!file) return false;
  file.Write(
      fmt::format("ncols {}\nnrows {}\nxllcenter -180\nyllcenter -90\ncellsize {}\nNODATA_value -99999\n",
                  lattice.Nx(), lattice.Ny(), lattice.Step()));
  std::string text;
  rows.ForEachRow(true, means, [&](int, const float* row) {
    text.clear();
    for (int ix = 0; ix < lattice.Nx(); ++ix)
      fmt::format_to(std::back_inserter(text), "{}{:.1f}", ix ? " " : "", row[ix]);
    text += '\n';
    file.Write(text);
  });
  return file.Close();
}

// Decimals that write every centre of the cells exactly: one for whole and half degrees.
int CentreDecimals(const crustdens::CellGrid& cells) {
  int decimals = 1;
  for (double scale = 10.0; decimals < 9 && std::round(cells.Half() * scale) != cells.Half() * scale;
       scale *= 10.0)
    ++decimals;
  return decimals;
}

bool WriteModel(const CellMeans& means, const crustdens::CellGrid& cells,
                const std::filesystem::path& boundariesPath, const std::filesystem::path& densitiesPath,
                int& landCells) {
  File boundaries(boundariesPath);
  File densities(densitiesPath);
  if (!boundaries || !densities) return false;
  boundaries.Write(
      "LON LAT Top_Water Bot_Water Ice Up_sed Mid_sed Low_sed Up_crust Mid_crust Moho_depth UnderMoho\n");
  densities.Write("LON LAT Water Ice Up_sed Mid_sed Low_sed Up_crust Mid_crust Low_crust Under_Moho\n");
  landCells = 0;
  std::string line;
  const auto rows = cells.Rows(), columns = cells.Columns();
  const int decimals = CentreDecimals(cells);
  for (std::int64_t row = 0; row < rows; ++row) {
    // Rows from the north: the centres from 90 down.
    const double lat = 90.0 - cells.Half() - static_cast<double>(row) * cells.Size();
    for (std::int64_t col = 0; col < columns; ++col) {
      const double lon = cells.Centre(-180.0, col);
      // Rounded as written, so that land in the file is land by the file's own numbers.
      const double height =
          std::round(means[static_cast<std::size_t>((rows - 1 - row) * columns + col)] * 100.0) / 100.0;
      const Column c = MakeColumn(lon, lat, height);
      if (c.bound[1] > 0.0) ++landCells;
      const std::string centre = fmt::format("{:.{}f} {:.{}f}", lon, decimals, lat, decimals);
      line = centre;
      for (double b : c.bound) fmt::format_to(std::back_inserter(line), " {:.2f}", b);
      line += '\n';
      boundaries.Write(line);
      line = centre;
      for (double r : c.rho) fmt::format_to(std::back_inserter(line), " {:.3f}", r);
      line += '\n';
      densities.Write(line);
    }
  }
  return boundaries.Close() && densities.Close();
}

// The model's cells of the size given, when the size tiles the globe, is at most kMaxCellSize and
// spans a whole number of the lattice's node spacings.
std::optional<crustdens::CellGrid> ModelCells(const std::string& text, Lattice lattice) {
  const std::optional<double> size = crustdens::CellGrid::ParseSize(text);
  if (!size) return std::nullopt;
  const std::optional<crustdens::CellGrid> cells = crustdens::CellGrid::OfSize(*size);
  if (!cells || cells->Size() > kMaxCellSize) return std::nullopt;
  const double nodes = cells->Size() * lattice.perDegree;
  if (std::round(nodes) < 1.0 || std::fabs(nodes - std::round(nodes)) > 1e-9 * nodes) return std::nullopt;
  return cells;
}

// The usage text: on stdout when asked for (--help), on stderr after a wrong call.
int Usage(std::FILE* out = stderr) {
  std::fputs(
      "Usage: crustdens-sample FOLDER [OPTIONS]\n"
      "   or: crustdens-sample --help | --version\n"
      "Writes a synthetic global model, FOLDER/model_bnds.dat and FOLDER/model_rho.dat, and its\n"
      "elevation grid: at 15 arc-minutes (the default) FOLDER/etopo15.grd or .asc, at 1 arc-minute\n"
      "FOLDER/etopo1.grd or .asc.\n"
      "\n"
      "Options:\n"
      "  --grid-format surfer6|surfer7|esri\n"
      "                        Format of the elevation grid: Surfer 6 binary (the default),\n"
      "                        Surfer 7 or ESRI ASCII\n"
      "  --resolution 15m|1m   Node spacing of the grid: 15 arc-minutes (the default) or\n"
      "                        1 arc-minute\n"
      "  --cell-size DEGREES   Size of the model's cells: 1 degree (the default) or another size\n"
      "                        that divides 360 and 180, is a whole number of the grid's node\n"
      "                        spacings and is at most 10 degrees (0.25, 0.5, 2, ...)\n"
      "  -h, --help            Print this usage and exit\n"
      "  --version             Print the version and exit\n",
      out);
  return out == stderr ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Asked for help or the version, the program writes nothing (the folder argument could be
  // taken for "--help").
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Usage(stdout);
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts(crustdens::VersionLine("crustdens-sample").c_str());
      return 0;
    }
  }
  if (argc < 2 || argc % 2 != 0) return Usage();
  std::string format = "surfer6";
  std::string resolution = "15m";
  std::string cellSize = "1";
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--grid-format") == 0) {
      format = argv[i + 1];
    } else if (std::strcmp(argv[i], "--resolution") == 0) {
      resolution = argv[i + 1];
    } else if (std::strcmp(argv[i], "--cell-size") == 0) {
      cellSize = argv[i + 1];
    } else {
      return Usage();
    }
  }
  if ((format != "surfer6" && format != "surfer7" && format != "esri") ||
      (resolution != "15m" && resolution != "1m"))
    return Usage();
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    fmt::print(stderr, "crustdens-sample: cannot create {}: {}\n", folder.string(), error.message());
    return 1;
  }
  const Lattice lattice = resolution == "1m" ? kFine : kCoarse;
  const std::optional<crustdens::CellGrid> cells = ModelCells(cellSize, lattice);
  if (!cells) return Usage();
  const CoarseRelief coarse;
  RowSource rows(lattice, coarse, *cells, static_cast<int>(std::lround(cells->Size() * lattice.perDegree)));
  const std::string stem = resolution == "1m" ? "etopo1" : "etopo15";
  const std::filesystem::path gridPath = folder / (stem + (format == "esri" ? ".asc" : ".grd"));
  CellMeans means;
  const bool gridWritten = format == "esri"      ? WriteEsriAscii(rows, lattice, gridPath, means)
                           : format == "surfer7" ? WriteSurfer7(rows, lattice, gridPath, means)
                                                 : WriteSurfer6(rows, lattice, gridPath, means);
  int landCells = 0;
  if (!gridWritten ||
      !WriteModel(means, *cells, folder / "model_bnds.dat", folder / "model_rho.dat", landCells))
    return 1;
  fmt::print("crustdens-sample: wrote {} ({} x {} nodes) and a model of {} cells, {} of them land, to {}\n",
             gridPath.filename().string(), lattice.Nx(), lattice.Ny(), cells->Columns() * cells->Rows(),
             landCells, folder.string());
  return 0;
}
