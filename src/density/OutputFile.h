// The output file of a run: a header line and one fixed-format line per accepted cell, always
// with "." as decimal point, written through a plain descriptor so that no locale reaches it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileDescriptor.h"
#include "density/OutputColumns.h"

namespace crustdens {

// Titles right-aligned over the four number columns.
inline constexpr std::string_view kOutputHeader =
    "       Lon[deg]        Lat[deg]    bot_water         Dens\n";

// "{:15.8f} {:15.8f} {:12.3f} {:12.3f}\n" of longitude, latitude, bottom of the water, density.
void AppendCellLine(std::string& out, double lon, double lat, double bottomOfWater, double density);
std::string CellLine(double lon, double lat, double bottomOfWater, double density);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file or empties it; false when it cannot be opened (Error() then holds errno).
  bool Open(const std::string& path);
  // Writes to a copy of an open descriptor (standard output) from where it stands.
  bool OpenDescriptor(int descriptor);
  // Both false once a write has failed; nothing more is written after a failure.
  bool WriteHeader();
  bool WriteCell(double lon, double lat, double bottomOfWater, double density);
  // Chosen columns (empty: the four of kOutputHeader), for the header and WriteColumns.
  void SetColumns(std::vector<OutputColumn> columns) { columns_ = std::move(columns); }
  bool HasChosenColumns() const { return !columns_.empty(); }
  bool WriteColumns(const CellLineValues& values);
  // Writes what is buffered and closes; false when any write or the close failed. Safe to call
  // on a closed file (then it reports the earlier failure, if any).
  bool Close();
  bool IsOpen() const { return fd_.IsOpen(); }
  // errno of the failed open or of the first failed write or close, 0 when none failed.
  int Error() const { return error_; }

  // After a failed write to a regular file (a full disk, a file size limit), the file is cut back
  // to its last whole line: these say what it then holds, the header line counted.
  std::uint64_t LinesKept() const { return linesKept_; }
  // The last whole line on file, without its line end; empty when none.
  const std::string& LastLineKept() const { return lastLine_; }

 private:
  bool Append(std::string_view text);
  bool Flush();
  // Notes the whole lines of pending_[0, size) as written.
  void KeepLines(std::size_t size);

  FileDescriptor fd_;
  int error_ = 0;
  std::string pending_;
  std::vector<OutputColumn> columns_;
  bool regular_ = false;       // a regular file, which a failed write cuts back to whole lines
  std::uint64_t written_ = 0;  // bytes of whole lines on file
  std::uint64_t linesKept_ = 0;
  std::string lastLine_;
};

}  // namespace crustdens
