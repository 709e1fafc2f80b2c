// Reader of Geosoft binary grids: a 512-byte header, then vectors (rows, or columns when KX is -1)
// of 1-, 2-, 4- or 8-byte elements, integers signed or unsigned or floating point, stored one after
// another or in zlib-compressed blocks; node = element / ZMULT + ZBASE, the type's dummy a blank.
// Rows come from the southern row up; a file of columns gives its rows by reading the run of each
// column that a block of rows needs. Colour grids and rotated grids are refused with the reason.
#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/MessageSink.h"
#include "grid/BlankValues.h"
#include "grid/FormatCode.h"
#include "grid/GridHeader.h"
#include "grid/GridStatistics.h"
#include "grid/HeaderChecks.h"
#include "grid/formats/FormatReaders.h"
#include "grid/formats/GeosoftElements.h"
#include "grid/formats/GeosoftVectors.h"
#include "grid/kernels/BlockStatistics.h"
#include "grid/kernels/SmallIntegerSums.h"
#include "grid/source/BinaryFile.h"
#include "grid/source/GridFile.h"
#include "grid/source/GridRowSource.h"
#include "grid/source/ReaderOutcome.h"
#include "grid/source/RowBlocks.h"

namespace crustdens {
namespace {

constexpr std::uint64_t kHeaderBytes = 512;
// The header fields this reader uses: ES, SF, NE, NV, KX, then seven doubles.
constexpr std::size_t kIdentityBytes = 20;
constexpr std::size_t kUsedHeaderBytes = 76;
constexpr std::int32_t kColumnVectors = -1;
constexpr std::int32_t kCompressed = 1024;
constexpr std::int32_t kColourSign = 3;
// A file of columns is read this many rows at a time at least, so that each column's run is a
// read worth its system call.
constexpr std::uint32_t kLeastColumnRun = 2048;

// The element at position k of little-endian bytes.
template <class T>
T ElementAt(const unsigned char* bytes, std::size_t k) {
  T value;
  std::memcpy(&value, bytes + k * sizeof(T), sizeof(T));
  FromLittleEndian(&value, 1);
  return value;
}

// zmin and zmax come from the nodes alone.
class GeosoftRows final : public GridRowSource {
 public:
  GeosoftRows(std::unique_ptr<GridFile> file, const MessageSink& sink, const GridHeader& header, bool columns,
              GeosoftElement element, std::unique_ptr<GeosoftVectors> vectors)
      : GridRowSource(file->Path(), sink),
        file_(std::move(file)),
        columns_(columns),
        element_(element),
        vectors_(std::move(vectors)) {
    header_ = header;
    header_.zmin = 1e39;
    header_.zmax = -1e39;
    perBlock_ = RowsPerBlock(header_.nx, element_.bytes, header_.ny);
    if (columns_) perBlock_ = std::min(header_.ny, std::max(perBlock_, kLeastColumnRun));
    switch (element_.type) {
      case GeosoftType::U8:
        FillTable<std::uint8_t>();
        break;
      case GeosoftType::S8:
        FillTable<std::int8_t>();
        break;
      case GeosoftType::U16:
        FillTable<std::uint16_t>();
        break;
      case GeosoftType::S16:
        FillTable<std::int16_t>();
        break;
      default:
        break;
    }
  }

  // Made only once NodesFitInFile passed; a compressed file can claim any number of nodes.
  bool HoldsEveryNode() const override { return file_->Size().has_value() && !vectors_->Compressed(); }

 private:
  // Every small element's node, computed once: a block is then converted by looking its elements up.
  template <class T>
  void FillTable() {
    nodeOf_.resize(std::size_t{1} << (8 * sizeof(T)));
    for (std::int32_t k = std::numeric_limits<T>::min(); k <= std::numeric_limits<T>::max(); ++k) {
      const T value = static_cast<T>(k);
      nodeOf_[static_cast<std::make_unsigned_t<T>>(value)] =
          GeosoftDummy(value) ? kBlankNode : static_cast<float>(k / header_.zmult + header_.zbase);
    }
  }

  bool ReadRows(std::uint32_t first, std::uint32_t& rows, const float*& nodes) override {
    rows = std::min(rows, perBlock_);
    const std::size_t count = static_cast<std::size_t>(rows) * header_.nx;
    raw_.resize(count * element_.bytes);
    if (!ReadRaw(first, rows)) return false;
    nodes_.swap(previous_);
    nodes_.resize(count);
    switch (element_.type) {
      case GeosoftType::U8:
        ConvertSmall<std::uint8_t>(count);
        break;
      case GeosoftType::S8:
        ConvertSmall<std::int8_t>(count);
        break;
      case GeosoftType::U16:
        ConvertSmall<std::uint16_t>(count);
        break;
      case GeosoftType::S16:
        ConvertSmall<std::int16_t>(count);
        break;
      case GeosoftType::U32:
        Convert<std::uint32_t>(count);
        break;
      case GeosoftType::S32:
        Convert<std::int32_t>(count);
        break;
      case GeosoftType::F32:
        Convert<float>(count);
        break;
      case GeosoftType::F64:
        Convert<double>(count);
        break;
    }
    nodes = nodes_.data();
    return true;
  }

  // The elements of file rows first .. first + rows - 1, row after row, as the file stores them.
  bool ReadRaw(std::uint32_t first, std::uint32_t rows) {
    const std::uint32_t nx = header_.nx;
    const std::size_t bytes = element_.bytes;
    std::size_t arrived = 0;
    std::string why;
    bool complete = true;
    if (!columns_ && !vectors_->Compressed()) {
      complete = vectors_->ReadRun(first, 0, static_cast<std::size_t>(rows) * nx, raw_.data(), arrived, why);
      arrived /= nx;
    } else if (!columns_) {
      for (std::uint32_t r = 0; complete && r < rows; ++r, arrived = r) {
        std::size_t got = 0;
        complete = vectors_->ReadRun(first + r, 0, nx, raw_.data() + std::size_t{r} * nx * bytes, got, why);
      }
    } else {
      // Each column's run of rows, set into its place in every row.
      run_.resize(std::size_t{rows} * bytes);
      for (std::uint32_t c = 0; complete && c < nx; ++c) {
        std::size_t got = 0;
        complete = vectors_->ReadRun(c, first, rows, run_.data(), got, why);
        for (std::uint32_t r = 0; complete && r < rows; ++r)
          std::memcpy(raw_.data() + (std::size_t{r} * nx + c) * bytes, run_.data() + std::size_t{r} * bytes,
                      bytes);
      }
      arrived = 0;
    }
    if (complete) return true;
    if (why.empty()) {
      Notify(GridEndsInRow(Path(), first + 1 + static_cast<std::uint32_t>(arrived), header_.ny));
    } else {
      Notify(fmt::format("Geosoft grid {} cannot be read: {}", Path(), why));
    }
    return false;
  }

  // 1- and 2-byte integers: nodes looked up, statistics from exact integer sums.
  template <class T>
  void ConvertSmall(std::size_t count) {
    const T* elements = reinterpret_cast<const T*>(raw_.data());
    FromLittleEndian(reinterpret_cast<T*>(raw_.data()), count);
    constexpr std::int32_t low =
        std::is_unsigned_v<T> ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    constexpr std::int32_t high =
        std::is_unsigned_v<T> ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min() + 1;
    exactSums_.Add(elements, count, low, high);
    for (std::size_t k = 0; k < count; ++k)
      nodes_[k] = nodeOf_[static_cast<std::make_unsigned_t<T>>(elements[k])];
  }

  // 4- and 8-byte elements: statistics from the elevations in double. A node is blank for the
  // dummy, NaN, or an elevation that no float below the blank holds.
  template <class T>
  void Convert(std::size_t count) {
    values_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      const T raw = ElementAt<T>(raw_.data(), k);
      const double z = static_cast<double>(raw) / header_.zmult + header_.zbase;
      // Compared in double first: a double beyond the float range has no float to convert to.
      const bool fits = std::fabs(z) < kFloatOverflow && std::fabs(static_cast<float>(z)) < kBlankNode;
      values_[k] = GeosoftDummy(raw) || !fits ? kSurferBlank : z;
      nodes_[k] = values_[k] == kSurferBlank ? kBlankNode : static_cast<float>(z);
    }
    sums_.Add(
        values_.data(), count, [](double z) { return z; }, [](double z) { return z == kSurferBlank; });
  }

  bool KeepsPreviousBlock() const override { return true; }

  void FinishStatistics() override {
    if (nodeOf_.empty()) {
      header_.blankCount = sums_.Blanks();
      NodeStatistics stats;
      sums_.MergeInto(stats, header_.zmin, header_.zmax);
      stats.Finish(header_.zmean, header_.zstddev);
    } else {
      exactSums_.Finish(header_, header_.zmult, header_.zbase);
    }
    header_.zrange = header_.zmax - header_.zmin;
  }

  std::unique_ptr<GridFile> file_;
  bool columns_;
  GeosoftElement element_;
  std::unique_ptr<GeosoftVectors> vectors_;
  std::uint32_t perBlock_ = 1;
  std::vector<unsigned char> raw_, run_;
  // The nodes of this block and of the one before, which stays valid until the next call.
  std::vector<float> nodes_, previous_;
  // 1- and 2-byte elements: every element's node, and the exact sums.
  std::vector<float> nodeOf_;
  SmallIntegerSums exactSums_;
  // 4- and 8-byte elements: the block's elevations (kSurferBlank for a blank) and their sums.
  std::vector<double> values_;
  BlockStatistics sums_;
};

// Whether every stored integer of type T that is not the dummy gives a finite float elevation.
template <class T>
bool IntegersFit(const GridHeader& header) {
  for (const double element :
       {static_cast<double>(GeosoftLowestValue<T>()), static_cast<double>(GeosoftHighestValue<T>())}) {
    if (!(std::fabs(element / header.zmult + header.zbase) < kFloatOverflow)) return false;
  }
  return true;
}

bool ElevationsFit(GeosoftType type, const GridHeader& header) {
  switch (type) {
    case GeosoftType::U8:
      return IntegersFit<std::uint8_t>(header);
    case GeosoftType::S8:
      return IntegersFit<std::int8_t>(header);
    case GeosoftType::U16:
      return IntegersFit<std::uint16_t>(header);
    case GeosoftType::S16:
      return IntegersFit<std::int16_t>(header);
    case GeosoftType::U32:
      return IntegersFit<std::uint32_t>(header);
    case GeosoftType::S32:
      return IntegersFit<std::int32_t>(header);
    default:
      return true;  // a floating-point node beyond the float range is blank
  }
}

}  // namespace

ReaderOutcome OpenGeosoftRows(std::unique_ptr<GridFile>& file, const MessageSink& sink) {
  const std::string& path = file->Path();
  HeaderBytes<kUsedHeaderBytes> bytes;
  if (bytes.Load(*file, 0) < kIdentityBytes) return ReaderOutcome::Declined();
  const std::int32_t es = bytes.At<std::int32_t>(0);
  const std::int32_t sf = bytes.At<std::int32_t>(4);
  const bool compressed = es > kCompressed;
  const std::int32_t size = compressed ? es - kCompressed : es;
  // Another format's first bytes: an element size or a sign flag the format does not have.
  if ((size != 1 && size != 2 && size != 4 && size != 8) || sf < 0 || sf > kColourSign)
    return ReaderOutcome::Declined();
  auto fail = [&](const std::string& reason) {
    Notify(sink, HeaderRejection(path, reason.c_str()));
    return ReaderOutcome::Failed();
  };
  // A sound file of a kind this tool does not read.
  auto refuse = [&](const std::string& reason) {
    Notify(sink, fmt::format("Geosoft grid {} {}", path, reason));
    return ReaderOutcome::Failed();
  };
  const std::optional<GeosoftElement> element = GeosoftElementOf(size, sf);
  if (sf == kColourSign) return refuse("is a colour grid (red, green, blue), not a grid of values");
  if (!element)
    return fail(
        fmt::format("its elements of {} bytes with sign flag {} are no type of the format", size, sf));
  GridHeader header;
  header.formatCode = kFormatGeosoft;
  const std::int32_t ne = bytes.At<std::int32_t>(8);
  const std::int32_t nv = bytes.At<std::int32_t>(12);
  const std::int32_t kx = bytes.At<std::int32_t>(16);
  const double de = bytes.At<double>(20);
  const double dv = bytes.At<double>(28);
  header.xmin = bytes.At<double>(36);
  header.ymin = bytes.At<double>(44);
  const double rotation = bytes.At<double>(52);
  header.zbase = bytes.At<double>(60);
  header.zmult = bytes.At<double>(68);
  if (!bytes.Complete()) return fail("the header is cut short");
  if (ne < 0 || nv < 0) return fail("negative node count");
  if (!std::isfinite(header.zbase) || !std::isfinite(header.zmult))
    return fail("ZBASE or ZMULT is not a finite number");
  if (header.zmult == 0.0) return fail("the multiplier ZMULT is 0");
  if (!ElevationsFit(element->type, header))
    return fail("ZBASE and ZMULT give elevations beyond the float range");
  if (rotation != 0.0) {
    return refuse(fmt::format(
        "is rotated by {} degrees; only grids whose rows run along longitude and latitude are read",
        rotation));
  }
  const bool columns = kx == kColumnVectors;
  header.nx = static_cast<std::uint32_t>(columns ? nv : ne);
  header.ny = static_cast<std::uint32_t>(columns ? ne : nv);
  header.dx = columns ? dv : de;
  header.dy = columns ? de : dv;
  if (!HeaderIsSound(header, path, GeometryFrom::Spacing, sink)) return ReaderOutcome::Failed();
  header.DeriveFromSpacing();
  if ((columns || compressed) && file->IsStream()) {
    Notify(sink, fmt::format("Geosoft grid {} holds its nodes {} and must be read from a file, not a pipe",
                             path, compressed ? "in compressed blocks" : "column by column"));
    return ReaderOutcome::Failed();
  }
  auto vectors = std::make_unique<GeosoftVectors>(*file, static_cast<std::uint32_t>(ne),
                                                  static_cast<std::uint32_t>(nv), element->bytes);
  if (compressed) {
    if (const std::string why = vectors->ReadBlockTable(); !why.empty()) {
      Notify(sink, fmt::format("Geosoft grid {} cannot be read: {}", path, why));
      return ReaderOutcome::Failed();
    }
  } else if (!NodesFitInFile(*file, kHeaderBytes, header.nx, header.ny, element->bytes, sink)) {
    return ReaderOutcome::Failed();
  }
  return ReaderOutcome::Took(
      std::make_unique<GeosoftRows>(std::move(file), sink, header, columns, *element, std::move(vectors)));
}

}  // namespace crustdens
