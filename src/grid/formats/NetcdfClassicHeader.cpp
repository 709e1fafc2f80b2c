// The classic netCDF header, walked field by field (all numbers big-endian):
//   header  = "CDF" version numrecs dim_list gatt_list var_list
//   list    = ABSENT (two zeros) | tag count element...
//   dim     = name length
//   attr    = name type count values (padded to 4 bytes)
//   var     = name ndims dimid... vatt_list type vsize begin
//   name    = count bytes (padded to 4 bytes)
// Counts, dimension lengths and sizes are 4 bytes in CDF-1 and CDF-2 and 8 bytes in CDF-5; begin
// is 4 bytes in CDF-1 and 8 bytes after. The values of every variable must lie within the file.
// The file is read through GDAL's virtual file layer, as GDAL itself will open it: a path inside
// a zip or gzip archive is walked over the bytes the archive holds, and the file's size is the
// size that layer reports.
#include "grid/formats/NetcdfClassicHeader.h"

#include <cpl_vsi.h>
#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace crustdens {

namespace {

constexpr std::uint32_t kDimensionTag = 0x0A;
constexpr std::uint32_t kVariableTag = 0x0B;
constexpr std::uint32_t kAttributeTag = 0x0C;

class HeaderWalk {
 public:
  HeaderWalk(VSILFILE* file, std::uint64_t size, int version)
      : file_(file), size_(size), countBytes_(version == 5 ? 8 : 4), beginBytes_(version == 1 ? 4 : 8) {}

  const std::vector<ClassicNetcdfVariable>& Variables() const { return variables_; }

  std::optional<std::string> Walk() {
    pos_ = 4;
    if (!Number(countBytes_, records_)) return fault_;
    std::uint64_t dimensions = 0;
    if (!List(kDimensionTag, "dimension", 2 * countBytes_, dimensions) || !Dimensions(dimensions))
      return fault_;
    if (!Attributes()) return fault_;
    std::uint64_t variables = 0;
    if (!List(kVariableTag, "variable", 3 * countBytes_ + 8 + beginBytes_, variables)) return fault_;
    std::set<std::string> names;
    for (std::uint64_t v = 0; v < variables; ++v) {
      if (!Variable(dimensions, names)) return fault_;
    }
    if (!RecordsFit()) return fault_;
    return std::nullopt;
  }

 private:
  bool Fail(std::string text) {
    fault_ = std::move(text);
    return false;
  }

  bool Bytes(void* into, std::size_t n) {
    if (size_ - pos_ < n) return Fail(fmt::format("the header ends early at byte {}", size_));
    // The walk goes forward only; a skip is the one place the file must be moved.
    if (VSIFTellL(file_) != pos_ && VSIFSeekL(file_, pos_, SEEK_SET) != 0)
      return Fail(fmt::format("the header cannot be read at byte {}", pos_));
    const std::size_t got = VSIFReadL(into, 1, n, file_);
    if (got != n) return Fail(fmt::format("the header cannot be read at byte {}", pos_ + got));
    pos_ += n;
    return true;
  }

  bool Number(int width, std::uint64_t& value) {
    std::array<unsigned char, 8> b{};
    if (!Bytes(b.data(), static_cast<std::size_t>(width))) return false;
    value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | b[static_cast<std::size_t>(i)];
    return true;
  }

  bool Skip(std::uint64_t n, const char* what) {
    if (size_ - pos_ < n) return Fail(fmt::format("{} reaches beyond the end of the file", what));
    pos_ += n;
    return true;
  }

  // A list header: ABSENT, or the tag and a count of elements that each take at least
  // minBytes, so that the count can never exceed what the file holds.
  bool List(std::uint32_t tag, const char* what, std::uint64_t minBytes, std::uint64_t& count) {
    std::uint64_t t = 0;
    if (!Number(4, t) || !Number(countBytes_, count)) return false;
    if (t == 0 && count == 0) return true;
    if (t != tag) return Fail(fmt::format("the {} list has the tag {}", what, t));
    if (count > (size_ - pos_) / minBytes) {
      return Fail(fmt::format("it claims {} {}s, more than the file can hold", count, what));
    }
    return true;
  }

  bool Name(std::string& name) {
    std::uint64_t length = 0;
    if (!Number(countBytes_, length)) return false;
    if (length == 0 || length > size_ - pos_) return Fail(fmt::format("a name has the length {}", length));
    name.resize(length);
    if (!Bytes(name.data(), name.size())) return false;
    return Skip((4 - length % 4) % 4, "a name");
  }

  bool Dimensions(std::uint64_t count) {
    std::set<std::string> names;
    std::string name;
    for (std::uint64_t d = 0; d < count; ++d) {
      std::uint64_t length = 0;
      if (!Name(name) || !Number(countBytes_, length)) return false;
      lengths_.push_back(length);
      dimensionNames_.push_back(name);
      if (!names.insert(name).second) return Fail(fmt::format("the dimension name {} appears twice", name));
    }
    return true;
  }

  static int TypeBytes(std::uint64_t type) {
    switch (type) {
      case 1:
      case 2:
      case 7:
        return 1;  // byte, char, ubyte
      case 3:
      case 8:
        return 2;  // short, ushort
      case 4:
      case 5:
      case 9:
        return 4;  // int, float, uint
      case 6:
      case 10:
      case 11:
        return 8;  // double, int64, uint64
      default:
        return 0;
    }
  }

  bool Type(std::uint64_t& type) {
    if (!Number(4, type)) return false;
    if (TypeBytes(type) == 0 || (countBytes_ == 4 && type > 6))
      return Fail(fmt::format("a value type is {}", type));
    return true;
  }

  // The attribute list; the names of its attributes into kept when given.
  bool Attributes(std::vector<std::string>* kept = nullptr) {
    std::uint64_t count = 0;
    if (!List(kAttributeTag, "attribute", 2 * countBytes_ + 4, count)) return false;
    std::set<std::string> names;
    std::string name;
    for (std::uint64_t a = 0; a < count; ++a) {
      std::uint64_t type = 0, values = 0;
      if (!Name(name) || !Type(type) || !Number(countBytes_, values)) return false;
      if (!names.insert(name).second) return Fail(fmt::format("the attribute name {} appears twice", name));
      if (kept) kept->push_back(name);
      const std::uint64_t width = static_cast<std::uint64_t>(TypeBytes(type));
      if (values > (size_ - pos_) / width)
        return Fail(fmt::format("the values of {} reach beyond the end of the file", name));
      const std::uint64_t bytes = values * width;
      if (!Skip(bytes + (4 - bytes % 4) % 4, "an attribute")) return false;
    }
    return true;
  }

  bool Variable(std::uint64_t dimensions, std::set<std::string>& names) {
    std::string name;
    std::uint64_t rank = 0;
    if (!Name(name) || !Number(countBytes_, rank)) return false;
    if (!names.insert(name).second) return Fail(fmt::format("the variable name {} appears twice", name));
    if (rank > (size_ - pos_) / static_cast<std::uint64_t>(countBytes_)) {
      return Fail(fmt::format("the variable {} claims {} dimensions", name, rank));
    }
    ClassicNetcdfVariable variable;
    variable.name = name;
    for (std::uint64_t i = 0; i < rank; ++i) {
      std::uint64_t id = 0;
      if (!Number(countBytes_, id)) return false;
      if (id >= dimensions)
        return Fail(fmt::format("the variable {} names the dimension {} of {}", name, id, dimensions));
      variable.shape.push_back(lengths_[id]);
      variable.dimensions.push_back(dimensionNames_[id]);
    }
    std::uint64_t type = 0, vsize = 0, begin = 0;
    if (!Attributes(&variable.attributes) || !Type(type) || !Number(countBytes_, vsize) ||
        !Number(beginBytes_, begin))
      return false;
    variable.type = static_cast<int>(type);
    variable.typeBytes = TypeBytes(type);
    variable.begin = begin;
    variable.record = !variable.shape.empty() && variable.shape.front() == 0;
    if (!DataFits(name, variable.shape, static_cast<std::uint64_t>(variable.typeBytes), vsize, begin))
      return false;
    variables_.push_back(std::move(variable));
    return true;
  }

  // The values of a variable lie in the file: begin plus the product of its dimensions (the record
  // dimension, of length 0, left out) times the value size. A header may claim any counts; the
  // values it claims must be there, or the library would make up the missing ones.
  bool DataFits(const std::string& name, const std::vector<std::uint64_t>& shape, std::uint64_t width,
                std::uint64_t vsize, std::uint64_t begin) {
    const bool record = !shape.empty() && shape.front() == 0;
    std::uint64_t bytes = width;
    for (std::size_t i = record ? 1 : 0; i < shape.size(); ++i) {
      if (shape[i] != 0 && bytes > size_ / shape[i]) return Fail(DataPastEnd(name));
      bytes *= shape[i];
    }
    if (begin > size_ || bytes > size_ - begin) return Fail(DataPastEnd(name));
    if (record) {
      variablesWithRecords_.push_back({name, begin, bytes});
      recordBytes_ += vsize;
    }
    return true;
  }

  // Every record of every record variable lies in the file (a file still being written, with
  // the record count unknown, is taken as it is).
  bool RecordsFit() {
    constexpr std::uint64_t kStreaming = 0xFFFFFFFFu;
    if (records_ == 0 || records_ == kStreaming || variablesWithRecords_.empty()) return true;
    for (const RecordVariable& v : variablesWithRecords_) {
      const std::uint64_t lastStart =
          (records_ - 1) > (size_ - v.begin) / std::max<std::uint64_t>(recordBytes_, 1)
              ? size_
              : v.begin + (records_ - 1) * recordBytes_;
      if (lastStart > size_ || v.bytes > size_ - lastStart) return Fail(DataPastEnd(v.name));
    }
    return true;
  }

  std::string DataPastEnd(const std::string& name) const {
    return fmt::format("the values of the variable {} would end past the end of the file at byte {}", name,
                       size_);
  }

  struct RecordVariable {
    std::string name;
    std::uint64_t begin, bytes;
  };

  VSILFILE* file_;
  std::uint64_t size_;
  std::uint64_t records_ = 0;
  std::vector<std::uint64_t> lengths_;
  std::vector<std::string> dimensionNames_;
  std::vector<ClassicNetcdfVariable> variables_;
  std::vector<RecordVariable> variablesWithRecords_;
  std::uint64_t recordBytes_ = 0;
  int countBytes_;
  int beginBytes_;
  std::uint64_t pos_ = 0;
  std::string fault_;
};

struct VsiFileCloser {
  void operator()(VSILFILE* file) const { VSIFCloseL(file); }
};

}  // namespace

ClassicNetcdfHeader ReadClassicNetcdfHeader(const std::string& path) {
  ClassicNetcdfHeader header;
  VSIStatBufL info;
  if (VSIStatL(path.c_str(), &info) != 0 || !VSI_ISREG(info.st_mode)) return header;
  const std::unique_ptr<VSILFILE, VsiFileCloser> handle(VSIFOpenL(path.c_str(), "rb"));
  unsigned char magic[4] = {};
  if (!handle || VSIFReadL(magic, 1, 4, handle.get()) != 4 || magic[0] != 'C' || magic[1] != 'D' ||
      magic[2] != 'F' || (magic[3] != 1 && magic[3] != 2 && magic[3] != 5)) {
    return header;
  }
  header.classic = true;
  HeaderWalk walk(handle.get(), static_cast<std::uint64_t>(info.st_size), magic[3]);
  header.fault = walk.Walk();
  if (!header.fault) header.variables = walk.Variables();
  return header;
}

std::optional<std::string> ClassicNetcdfHeaderFault(const std::string& path) {
  return ReadClassicNetcdfHeader(path).fault;
}

}  // namespace crustdens
