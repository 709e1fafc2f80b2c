// What a run says of the input lines it could not read as cells: why a line is not read, the first
// such line of each file, and the two layouts that need the user to do something else: the CRUST1.0
// model's own files (nine values a line, no coordinates), which want the import first, and a header
// line in one file only, which shifts that file's lines against the other's. Only lines that were
// skipped are looked at, so a run of good lines pays nothing for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "density/CellPairs.h"

namespace crustdens {

// Why one input line is not read as a record of `fieldsNeeded` numbers; empty when it is. `line`
// as read (not yet normalised); `lineNumber` from 1 decides whether text is called a header line;
// `cut`: the line was longer than the run reads; `pastEnd`: the file has no such line.
std::string LineFault(std::string_view line, char decimalSeparator, std::size_t fieldsNeeded,
                      std::uint64_t lineNumber, bool cut = false, bool pastEnd = false);

// Why row `index` of an in-memory record array is not read (a value that is not a finite number);
// empty when it is.
std::string RowFault(const double* row, std::size_t columns);

// The CRUST1.0 model's own layout: 64800 lines (one per 1 x 1 degree cell) of eight or nine
// numbers, without the cell's coordinates.
inline constexpr std::uint64_t kNativeCrust1Lines = 64800;
bool NativeCrust1Fields(std::size_t fields);

// The command that converts the model's own files into the files a run reads; `bnds` and `rho` as
// the user gave them (the written files are named after them, in the current folder).
std::string ImportCrust1Command(const std::string& bnds, const std::string& rho);

// The words for arrays of the model's own shape, (64800, 9) or (64800, 8), handed to a run as
// records; empty for any other shape.
std::string NativeCrust1ArrayHint(std::uint64_t rows, std::uint64_t columns);

class SkippedLines {
 public:
  // The names the messages give the two inputs (paths, or "the boundaries array"); `rows` when
  // the inputs are arrays, whose entries are rows rather than lines.
  SkippedLines(std::string boundariesName, std::string densitiesName, bool rows);

  // Pair `n` (from 1) was not read as a cell: each of its lines judged on its own.
  void NoteLines(std::uint64_t n, std::string_view boundaries, bool boundariesCut, std::string_view densities,
                 bool densitiesCut, bool densitiesEnded, char decimalSeparator);
  void NoteRows(std::uint64_t n, const double* boundaries, const double* densities);

  // "line 1 of B is not read: <reason>; line 1 of D ...": the first line of each file not read.
  std::string FirstSkips() const;
  // The warning of a completed run that skipped `count` pairs: the first of each file, then the count.
  std::string Warning(std::uint64_t count) const;
  // The end of a run that read no cell of `pairs` pairs: the model's own files named as such with
  // the command that converts them; empty when the files are not in that layout.
  std::string NativeCrust1Message(std::uint64_t pairs) const;
  // The end of a run at pair `n`, which names two places: both pairs of coordinates and, when an
  // earlier line of one file only was not read (a header line), that line.
  std::string MismatchMessage(std::uint64_t n, const CellPair& pair) const;

 private:
  struct FileSkips {
    std::uint64_t firstLine = 0;  // 0: none yet
    std::string firstReason;
    // Lines looked at that hold eight or nine numbers and nothing else, and whether any was negative.
    std::uint64_t nativeLines = 0;
    bool negative = false;
  };
  // Pair n's line of one file; returns whether it was not read.
  bool Note(FileSkips& file, std::uint64_t n, std::string_view line, bool cut, bool pastEnd,
            std::size_t fields, char decimalSeparator);
  std::string Entry() const { return rows_ ? "row" : "line"; }

  std::string names_[2];
  bool rows_;
  FileSkips files_[2];
  // The first pair whose line of one file only was not read: that file (0 or 1) and its line.
  std::optional<std::pair<int, std::uint64_t>> oneSided_;
};

}  // namespace crustdens
