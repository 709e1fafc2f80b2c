// Output formatting and buffered writing with every failure kept, so that a full disk is
// reported instead of passing for a finished file.
#include "density/OutputFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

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
  fd_ = FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd_.IsOpen()) error_ = errno;
  return fd_.IsOpen();
}

bool OutputFile::OpenDescriptor(int descriptor) {
  Close();
  error_ = 0;
  pending_.clear();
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

bool OutputFile::Flush() {
  error_ = WriteAll(fd_.Get(), pending_.data(), pending_.size());
  pending_.clear();
  return error_ == 0;
}

bool OutputFile::Close() {
  if (!fd_.IsOpen()) return error_ == 0;
  if (error_ == 0) Flush();
  if (const int closeError = fd_.Close(); closeError != 0 && error_ == 0) error_ = closeError;
  return error_ == 0;
}

}  // namespace crustdens
