// CRUST1.0 import: both model files are read in step, line by line, checked for their shape
// (64800 lines of 9 numbers), converted and written to staged files that replace the targets
// only when everything succeeded.
#include "density/Crust1Import.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "base/NumberText.h"
#include "base/SameFile.h"
#include "base/StagedFile.h"
#include "density/LineReader.h"

namespace crustdens {

namespace {

// Appends v with six decimals, trailing zeros (and a bare point) removed, never "-0".
void AppendMetres(fmt::memory_buffer& out, double v) {
  char text[64];
  const auto end = fmt::format_to_n(text, sizeof text, "{:.6f}", v).out;
  std::string_view s(text, static_cast<std::size_t>(end - text));
  while (s.back() == '0') s.remove_suffix(1);
  if (s.back() == '.') s.remove_suffix(1);
  if (s == "-0") s = "0";
  out.append(s);
}

void AppendShortest(fmt::memory_buffer& out, double v) {
  fmt::format_to(std::back_inserter(out), "{}", v == 0.0 ? 0.0 : v);
}

// One CRUST1.0 file read line by line, with its shape checked. A line is read in at most the
// run's line length (a CRUST1.0 line is some 60 bytes): a file without line ends is refused there,
// and a cancel ends a wait for input that does not come.
class Crust1Source {
 public:
  Crust1Source(const std::string& path, const MessageSink& sink, const std::atomic<bool>* cancel)
      : path_(path), sink_(sink), cancel_(cancel) {
    in_.SetCancel(cancel);
    in_.StopAtLongLine();
  }

  bool Open() {
    if (!in_.Open(path_))
      return Fail(fmt::format("Cannot open CRUST1.0 file {}: {}", path_, std::strerror(in_.Error())));
    return true;
  }

  // Reads line `index` (0-based) into values; false after a message when the file is too short
  // or the line is not nine numbers, and without one when cancelled.
  bool Read(std::size_t index, Crust1Values& values) {
    if (!NextLine(index + 1)) return false;
    if (!line_) {
      return Fail(fmt::format("{} ends after {} lines; a CRUST1.0 file has {} lines (360 x 180 cells)", path_,
                              index, kCrust1Cells));
    }
    return ParseValues(index + 1, values);
  }

  // After the last cell only blank lines may follow.
  bool AtCleanEnd() {
    for (std::size_t lineNumber = kCrust1Cells + 1;; ++lineNumber) {
      if (!NextLine(lineNumber)) return false;
      if (!line_) return true;
      if (text_.find_first_not_of(" \t\r") != std::string::npos) {
        return Fail(fmt::format("{} has more than {} lines; a CRUST1.0 file has {} lines (360 x 180 cells)",
                                path_, kCrust1Cells, kCrust1Cells));
      }
    }
  }

  bool Cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

 private:
  // Reads the next line into text_ (line_ false at the file's end); false when the read failed,
  // the line was too long (after a message) or the read was cancelled.
  bool NextLine(std::size_t lineNumber) {
    line_ = !in_.AtEnd();
    if (line_) in_.ReadLine(text_);
    if (Cancelled()) return false;
    if (in_.Error() != 0) return Fail(fmt::format("Cannot read {}: {}", path_, std::strerror(in_.Error())));
    if (line_ && in_.LineCut()) {
      return Fail(fmt::format("{}, line {}: longer than {} bytes; not a CRUST1.0 file", path_, lineNumber,
                              kMaxLineBytes));
    }
    return true;
  }

  static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

 private:
  bool ParseValues(std::size_t lineNumber, Crust1Values& values) {
    std::size_t count = 0;
    std::size_t pos = 0;
    std::optional<std::string> bad;
    while (true) {
      pos = text_.find_first_not_of(" \t\r", pos);
      if (pos == std::string::npos) break;
      std::size_t end = text_.find_first_of(" \t\r", pos);
      if (end == std::string::npos) end = text_.size();
      const std::string_view token(text_.data() + pos, end - pos);
      double v = 0.0;
      if (!ParseNumber(token, '.', v) && !bad) bad = std::string(token);
      if (count < values.size()) values[count] = v;
      ++count;
      pos = end;
    }
    if (count != values.size()) {
      return Fail(fmt::format("{}, line {}: expected {} numbers, found {} fields; not a CRUST1.0 file", path_,
                              lineNumber, kCrust1Values, count));
    }
    if (bad) return Fail(fmt::format("{}, line {}: \"{}\" is not a number", path_, lineNumber, *bad));
    return true;
  }

  bool Fail(const std::string& text) {
    Notify(sink_, text);
    return false;
  }

  std::string path_;
  const MessageSink& sink_;
  const std::atomic<bool>* cancel_;
  LineReader in_{1 << 16, kMaxLineBytes};
  std::string text_;
  bool line_ = false;  // whether text_ holds a line
};

// A staged output file with a buffered stream on it.
class StagedWriter {
 public:
  explicit StagedWriter(const std::string& target) : staged_(target) {}
  ~StagedWriter() {
    if (file_) std::fclose(file_);
  }

  bool Open(const MessageSink& sink) {
    if (staged_.Ok() && staged_.Descriptor() >= 0) {
      // Standard output and the like: written through a copy, from where it stands.
      const int copy = ::fcntl(staged_.Descriptor(), F_DUPFD_CLOEXEC, 0);
      file_ = copy >= 0 ? ::fdopen(copy, "ab") : nullptr;
      if (copy >= 0 && !file_) ::close(copy);
    } else if (staged_.Ok()) {
      file_ = std::fopen(staged_.WritePath().c_str(), "wb");
    }
    if (!file_) {
      const std::string reason = staged_.Ok() ? std::strerror(errno) : staged_.Error();
      Notify(sink, fmt::format("Cannot write {}: {}", staged_.Target(), reason));
      return false;
    }
    return true;
  }

  void Line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
  }

  // Flushes and closes; false after a message when anything failed to reach the disk.
  bool Close(const MessageSink& sink) {
    const bool streamOk = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (streamOk && closed) return true;
    Notify(sink, fmt::format("Cannot write {}: {}", staged_.Target(), std::strerror(errno)));
    return false;
  }

  bool Commit(const MessageSink& sink) {
    if (staged_.Commit()) return true;
    Notify(sink, fmt::format("Cannot write {}: {}", staged_.Target(), staged_.Error()));
    return false;
  }

 private:
  StagedFile staged_;
  std::FILE* file_ = nullptr;
};

bool BottomIsSound(const BottomBoundary& bottom, const MessageSink& sink) {
  if (!std::isfinite(bottom.metres)) {
    Notify(sink, "The bottom under the Moho must be a finite number of metres");
    return false;
  }
  if (bottom.rule == BottomRule::ThicknessBelowMoho && bottom.metres < 0.0) {
    Notify(sink, "The thickness below the Moho must be 0 or more metres");
    return false;
  }
  return true;
}

bool RequestIsSound(const Crust1ImportRequest& request, const MessageSink& sink) {
  auto fail = [&](const std::string& text) {
    Notify(sink, text);
    return false;
  };
  if (!BottomIsSound(request.bottom, sink)) return false;
  const std::string* outputs[] = {&request.boundariesPath, &request.densitiesPath};
  const std::string* inputs[] = {&request.bndsPath, &request.rhoPath};
  for (const std::string* out : outputs) {
    for (const std::string* in : inputs) {
      if (SamePath(*out, *in)) {
        return fail(fmt::format("Output {} would overwrite the CRUST1.0 input {}", *out, *in));
      }
    }
  }
  if (SamePath(request.boundariesPath, request.densitiesPath)) {
    return fail("The boundaries and densities outputs must be two different files");
  }
  return true;
}

// Layer tops never rise with depth and densities are never negative; this also catches the two
// files given the other way round.
bool CellIsPlausible(const std::string& bndsPath, const std::string& rhoPath, std::size_t index,
                     const Crust1Values& tops, const Crust1Values& densities, const MessageSink& sink) {
  for (int k = 1; k < kCrust1Values; ++k) {
    if (tops[k] > tops[k - 1]) {
      Notify(sink,
             fmt::format("{}, line {}: layer top {} lies above layer top {}; not a CRUST1.0 boundaries file",
                         bndsPath, index + 1, k + 1, k));
      return false;
    }
  }
  for (int k = 0; k < kCrust1Values; ++k) {
    if (densities[k] < 0.0) {
      Notify(sink, fmt::format("{}, line {}: density {} is negative; not a CRUST1.0 densities file", rhoPath,
                               index + 1, k + 1));
      return false;
    }
  }
  return true;
}

std::string BottomAboveMohoMessage(const BoundaryRecord& record, const BottomBoundary& bottom) {
  return fmt::format(
      "A bottom depth of {} m lies above the Moho ({} m) of the cell at lon {}, lat {}; choose a larger "
      "depth or a thickness below the Moho",
      bottom.metres, record.bound[8], record.lon, record.lat);
}

using CellConsumer = std::function<void(const BoundaryRecord&, const DensityRecord&)>;

// Both CRUST1.0 files read in step and converted cell by cell.
class Crust1Reader {
 public:
  Crust1Reader(const std::string& bndsPath, const std::string& rhoPath, const MessageSink& sink,
               const std::atomic<bool>* cancel)
      : bndsPath_(bndsPath),
        rhoPath_(rhoPath),
        sink_(sink),
        bnds_(bndsPath, sink, cancel),
        rho_(rhoPath, sink, cancel) {}

  bool Cancelled() const { return bnds_.Cancelled(); }

  bool Open() { return bnds_.Open() && rho_.Open(); }

  // Hands every converted cell to consume; false after a message on the first fault.
  bool Convert(const BottomBoundary& bottom, const CellConsumer& consume) {
    Crust1Values tops{};
    Crust1Values densities{};
    BoundaryRecord boundaryRecord;
    DensityRecord densityRecord;
    for (std::size_t i = 0; i < kCrust1Cells; ++i) {
      if (!bnds_.Read(i, tops) || !rho_.Read(i, densities)) return false;
      if (!CellIsPlausible(bndsPath_, rhoPath_, i, tops, densities, sink_)) return false;
      if (!ConvertCrust1Cell(i, tops, densities, bottom, boundaryRecord, densityRecord)) {
        Notify(sink_, BottomAboveMohoMessage(boundaryRecord, bottom));
        return false;
      }
      consume(boundaryRecord, densityRecord);
    }
    return bnds_.AtCleanEnd() && rho_.AtCleanEnd();
  }

 private:
  const std::string& bndsPath_;
  const std::string& rhoPath_;
  const MessageSink& sink_;
  Crust1Source bnds_;
  Crust1Source rho_;
};

}  // namespace

double Crust1CellLon(std::size_t index) { return -179.5 + static_cast<double>(index % kCrust1Columns); }

double Crust1CellLat(std::size_t index) { return 89.5 - static_cast<double>(index / kCrust1Columns); }

bool ConvertCrust1Cell(std::size_t index, const Crust1Values& topsKm, const Crust1Values& densities,
                       const BottomBoundary& bottom, BoundaryRecord& boundaries, DensityRecord& rho) {
  boundaries.lon = rho.lon = Crust1CellLon(index);
  boundaries.lat = rho.lat = Crust1CellLat(index);
  // The nine tops are the tops of water, ice, three sediments, three crusts and the mantle: the
  // top of the water followed by the bottoms of layers 0 to 7.
  for (int k = 0; k < kCrust1Values; ++k) {
    boundaries.bound[k] = topsKm[k] * 1000.0;
    rho.rho[k] = densities[k];
  }
  const double moho = boundaries.bound[8];
  boundaries.bound[9] = bottom.rule == BottomRule::DepthBelowSeaLevel ? -bottom.metres : moho - bottom.metres;
  return boundaries.bound[9] <= moho;
}

// "lon lat v1 v2 ...": the position as the shortest text that reads back the same, the values as
// appendValue writes them.
template <std::size_t N>
std::string FormatCellLine(double lon, double lat, const std::array<double, N>& values,
                           void (*appendValue)(fmt::memory_buffer&, double)) {
  fmt::memory_buffer out;
  AppendShortest(out, lon);
  out.push_back(' ');
  AppendShortest(out, lat);
  for (double v : values) {
    out.push_back(' ');
    appendValue(out, v);
  }
  return fmt::to_string(out);
}

std::string FormatBoundaryLine(const BoundaryRecord& record) {
  return FormatCellLine(record.lon, record.lat, record.bound, AppendMetres);
}

std::string FormatDensityLine(const DensityRecord& record) {
  return FormatCellLine(record.lon, record.lat, record.rho, AppendShortest);
}

Crust1ImportReport ImportCrust1(const Crust1ImportRequest& request, const MessageSink& sink) {
  Crust1ImportReport report;
  if (!RequestIsSound(request, sink)) return report;
  Crust1Reader reader(request.bndsPath, request.rhoPath, sink, request.cancel);
  if (!reader.Open()) {
    report.cancelled = reader.Cancelled();
    return report;
  }
  StagedWriter boundariesOut(request.boundariesPath);
  StagedWriter densitiesOut(request.densitiesPath);
  if (!boundariesOut.Open(sink) || !densitiesOut.Open(sink)) return report;
  const bool converted = reader.Convert(request.bottom, [&](const BoundaryRecord& b, const DensityRecord& d) {
    boundariesOut.Line(FormatBoundaryLine(b));
    densitiesOut.Line(FormatDensityLine(d));
  });
  report.cancelled = reader.Cancelled();
  if (!converted || report.cancelled) return report;
  if (!boundariesOut.Close(sink) || !densitiesOut.Close(sink)) return report;
  if (!boundariesOut.Commit(sink) || !densitiesOut.Commit(sink)) return report;
  report.ok = true;
  report.cells = kCrust1Cells;
  return report;
}

bool ImportCrust1Records(const std::string& bndsPath, const std::string& rhoPath,
                         const BottomBoundary& bottom, const MessageSink& sink, std::vector<CellPair>& cells,
                         const std::atomic<bool>* cancel) {
  cells.clear();
  if (!BottomIsSound(bottom, sink)) return false;
  Crust1Reader reader(bndsPath, rhoPath, sink, cancel);
  if (!reader.Open()) return false;
  cells.reserve(kCrust1Cells);
  // Through the lines the files would hold, so that a run on these records and a run on the
  // written files read the same numbers.
  const bool converted = reader.Convert(bottom, [&](const BoundaryRecord& b, const DensityRecord& d) {
    CellPair& cell = cells.emplace_back();
    ParseBoundaryLine(FormatBoundaryLine(b), '.', cell.boundary);
    ParseDensityLine(FormatDensityLine(d), '.', cell.density);
  });
  if (!converted || reader.Cancelled()) cells.clear();
  return converted && !reader.Cancelled();
}

}  // namespace crustdens
