// Output formatting and buffered writing with every failure kept, so that a full disk is
// reported instead of passing for a finished file.
#include "density/OutputFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "base/FileBytes.h"

namespace crustdens {

namespace {
constexpr std::size_t kFlushSize = 1 << 16;
}

void AppendCellLine(std::string& out, double lon, double lat, double bottomOfWater, double density) {
  fmt::format_to(std::back_inserter(out), "{:15.8f} {:15.8f} {:12.3f} {:12.3f}\n", lon, lat, bottomOfWater,
                 density);
}

std::string CellLine(double lon, double lat, double bottomOfWater, double density) {
  std::string line;
  AppendCellLine(line, lon, lat, bottomOfWater, density);
  return line;
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(const std::string& path) {
  Close();
  error_ = 0;
  pending_.clear();
  written_ = linesKept_ = 0;
  lastLine_.clear();
  fd_ = FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd_.IsOpen()) error_ = errno;
  struct stat info {};
  regular_ = fd_.IsOpen() && ::fstat(fd_.Get(), &info) == 0 && S_ISREG(info.st_mode);
  return fd_.IsOpen();
}

bool OutputFile::OpenDescriptor(int descriptor) {
  Close();
  error_ = 0;
  pending_.clear();
  regular_ = false;
  written_ = linesKept_ = 0;
  lastLine_.clear();
  fd_ = FileDescriptor(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
  if (!fd_.IsOpen()) error_ = errno;
  return fd_.IsOpen();
}

bool OutputFile::WriteHeader() {
  return columns_.empty() ? Append(kOutputHeader) : Append(ColumnsHeader(columns_));
}

bool OutputFile::WriteColumns(const CellLineValues& values) {
  if (error_ != 0 || !fd_.IsOpen()) return false;
  AppendColumnsLine(pending_, columns_, values);
  return pending_.size() < kFlushSize || Flush();
}

bool OutputFile::WriteCell(double lon, double lat, double bottomOfWater, double density) {
  if (error_ != 0 || !fd_.IsOpen()) return false;
  AppendCellLine(pending_, lon, lat, bottomOfWater, density);
  return pending_.size() < kFlushSize || Flush();
}

bool OutputFile::Append(std::string_view text) {
  if (error_ != 0 || !fd_.IsOpen()) return false;
  pending_.append(text);
  return pending_.size() < kFlushSize || Flush();
}

// A write that failed part way leaves part of a line on file: the file is cut back to the lines
// that reached it whole, so that it ends as a cancelled run's file does.
bool OutputFile::Flush() {
  std::size_t done = 0;
  error_ = WriteAll(fd_.Get(), pending_.data(), pending_.size(), done);
  KeepLines(error_ == 0 ? pending_.size() : done);
  if (error_ != 0 && regular_) {
    // A file that cannot be cut keeps what reached it; the error is the one reported.
    [[maybe_unused]] const int cut = ::ftruncate(fd_.Get(), static_cast<off_t>(written_));
  }
  pending_.clear();
  return error_ == 0;
}

void OutputFile::KeepLines(std::size_t size) {
  const std::string_view done(pending_.data(), size);
  const std::size_t end = done.rfind('\n');
  if (end == std::string_view::npos) return;
  const std::string_view whole = done.substr(0, end + 1);
  written_ += whole.size();
  linesKept_ += static_cast<std::uint64_t>(std::count(whole.begin(), whole.end(), '\n'));
  // pending_ starts at a line's start: the last line begins after the newline before its own.
  const std::size_t previous = end == 0 ? std::string_view::npos : whole.rfind('\n', end - 1);
  const std::size_t begin = previous == std::string_view::npos ? 0 : previous + 1;
  lastLine_.assign(whole.substr(begin, end - begin));
}

bool OutputFile::Close() {
  if (!fd_.IsOpen()) return error_ == 0;
  if (error_ == 0) Flush();
  if (const int closeError = fd_.Close(); closeError != 0 && error_ == 0) error_ = closeError;
  return error_ == 0;
}

}  // namespace crustdens
