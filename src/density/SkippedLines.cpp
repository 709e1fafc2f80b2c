// The words a run finds for the lines it did not read (see SkippedLines.h).
#include "density/SkippedLines.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "base/NumberText.h"
#include "density/Records.h"
#include "density/RunEngine.h"

namespace crustdens {

namespace {

// At most this many characters of a line are quoted.
constexpr std::size_t kQuotedCharacters = 40;

// A text of 40 bytes is quoted whole; one of 41 shows its first 40 and then three dots.
std::string Quoted(std::string_view text) {
  if (text.size() <= kQuotedCharacters) return fmt::format("\"{}\"", text);
  return fmt::format("\"{}...\"", text.substr(0, kQuotedCharacters));
}

// Splits at every single space, so two spaces in a row would give an empty field; callers pass
// text that has been through NormaliseLine. The views point into the caller's string, which must
// outlive the result.
std::vector<std::string_view> Fields(std::string_view normalised) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < normalised.size()) {
    std::size_t end = normalised.find(' ', pos);
    if (end == std::string_view::npos) end = normalised.size();
    fields.push_back(normalised.substr(pos, end - pos));
    pos = end + 1;
  }
  return fields;
}

// Any count other than the boundary one is described as a densities line, so a third kind of
// record would need its own case here.
const char* RecordName(std::size_t fieldsNeeded) {
  return fieldsNeeded == RecordRows::kBoundaryColumns
             ? "a boundaries line needs 12 (lon, lat, ten boundary heights)"
             : "a densities line needs 11 (lon, lat, nine densities)";
}

std::string Capitalised(std::string text) {
  // Only ASCII letters are changed, where upper and lower case lie 32 apart ('l' 108, 'L' 76);
  // other text, empty text included, is returned as it is.
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
    text.front() = static_cast<char>(text.front() - 32);
  return text;
}

// A path as a POSIX shell takes it: quoted when it holds anything but plain characters.
std::string ShellWord(const std::string& path) {
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./-+=:,@%") == std::string::npos;
  if (plain) return path;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the path closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// crust1.bnds -> crust1_bnds.dat: in the current folder, where the user can write.
std::string ImportedName(const std::string& path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken
  // as the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name + ".dat";
}

// Expects a centre that CentreOnTheGlobe has already refused: whatever is not a latitude fault is
// reported as one of longitude.
std::string CentreFault(double lon, double lat) {
  if (lat < -90.0 || lat > 90.0)
    return fmt::format("its cell's centre, at latitude {}, lies beyond the pole: no cell of the globe", lat);
  return fmt::format("its cell's centre, at longitude {}, lies beyond +-360 degrees: no cell of the globe",
                     lon);
}

}  // namespace

// Returns the first fault found, and the order of the tests decides the wording: whether the line
// is there in full, then its fields from the left, then their number, and last the position they
// give.
std::string LineFault(std::string_view line, char decimalSeparator, std::size_t fieldsNeeded,
                      std::uint64_t lineNumber, bool cut, bool pastEnd) {
  if (pastEnd) return "the file ends before it";
  if (cut) return "it is longer than a line may be (1 MiB)";
  const std::string normalised = NormaliseLine(line, decimalSeparator);
  if (normalised.empty()) return "it is empty";
  const std::vector<std::string_view> fields = Fields(normalised);
  // Fields beyond those needed are not looked at and are no fault. A short line still has its
  // fields tested before their number, so a header of three words is called a header and not a
  // line with too few fields.
  const std::size_t looked = std::min(fields.size(), fieldsNeeded);
  for (std::size_t k = 0; k < looked; ++k) {
    double value = 0.0;
    if (ParseNumber(fields[k], decimalSeparator, value)) continue;
    // A number written with the other separator is said as such, never taken for a header.
    const bool separator = ParseNumber(fields[k], decimalSeparator == ',' ? '.' : ',', value);
    if (k == 0 && lineNumber == 1 && !separator)
      return fmt::format("it is a header line ({})", Quoted(normalised));
    return fmt::format("field {}, {}, is not a number{}", k + 1, Quoted(fields[k]),
                       separator ? fmt::format(" with the decimal separator \"{}\"", decimalSeparator) : "");
  }
  if (fields.size() < fieldsNeeded)
    return fmt::format("it holds {} field{} where {}", fields.size(), fields.size() == 1 ? "" : "s",
                       RecordName(fieldsNeeded));
  // Both fields exist here, as shorter lines have returned above.
  double lon = 0.0, lat = 0.0;
  if (ParseNumber(fields[0], decimalSeparator, lon) && ParseNumber(fields[1], decimalSeparator, lat) &&
      !CentreOnTheGlobe(lon, lat))
    return CentreFault(lon, lat);
  return {};
}

// All columns are tested for finite values before the position is, so CentreOnTheGlobe sees only
// finite coordinates. The message gives the column from 1 and the array index from 0.
std::string RowFault(const double* row, std::size_t columns) {
  for (std::size_t k = 0; k < columns; ++k) {
    if (std::isfinite(row[k])) continue;
    return fmt::format("its value in column {} (index {}) is {}", k + 1, k,
                       std::isnan(row[k]) ? "NaN (a missing or masked value)" : "infinite");
  }
  return CentreOnTheGlobe(row[0], row[1]) ? std::string() : CentreFault(row[0], row[1]);
}

// Both counts are below the 11 and 12 fields a record needs, so a line in this layout always has a
// fault in LineFault and gets as far as being counted in Note.
bool NativeCrust1Fields(std::size_t fields) { return fields == 8 || fields == 9; }

std::string ImportCrust1Command(const std::string& bnds, const std::string& rho) {
  std::string boundaries = ImportedName(bnds), densities = ImportedName(rho);
  // Inputs of the same name in two folders, such as a/model.txt and b/model.txt, would both become
  // model_txt.dat, and the command would name one file for both outputs.
  if (boundaries == densities) boundaries = "boundaries.dat", densities = "densities.dat";
  return fmt::format(
      "crustdens import-crust1 --bnds {} --rho {} --boundaries {} --densities {} --bottom-thickness 10000",
      ShellWord(bnds), ShellWord(rho), ShellWord(boundaries), ShellWord(densities));
}

SkippedLines::SkippedLines(std::string boundariesName, std::string densitiesName, bool rows)
    : names_{std::move(boundariesName), std::move(densitiesName)}, rows_(rows) {}

// Judges one line and updates that file's record only when the line has a fault. The count of
// native lines grows with each such line, while the first line and its reason are set once.
bool SkippedLines::Note(FileSkips& file, std::uint64_t n, std::string_view line, bool cut, bool pastEnd,
                        std::size_t fields, char decimalSeparator) {
  std::string fault = LineFault(line, decimalSeparator, fields, n, cut, pastEnd);
  if (fault.empty()) return false;
  // A line cut short or past the end has no complete text whose fields could be counted.
  if (!cut && !pastEnd) {
    const std::string normalised = NormaliseLine(line, decimalSeparator);
    const std::vector<std::string_view> tokens = Fields(normalised);
    // Starting from the field count keeps the loop from running on lines of any other length; the
    // first field that is no number ends it, and the line then adds neither to the count nor to
    // the sign.
    bool numbers = NativeCrust1Fields(tokens.size()), negative = false;
    for (std::size_t k = 0; numbers && k < tokens.size(); ++k) {
      double value = 0.0;
      numbers = ParseNumber(tokens[k], decimalSeparator, value);
      negative = negative || value < 0.0;
    }
    if (numbers) {
      ++file.nativeLines;
      file.negative = file.negative || negative;
    }
  }
  // Lines are numbered from 1, which leaves 0 free to mean that none has been noted.
  if (file.firstLine == 0) {
    file.firstLine = n;
    file.firstReason = std::move(fault);
  }
  return true;
}

void SkippedLines::NoteLines(std::uint64_t n, std::string_view boundaries, bool boundariesCut,
                             std::string_view densities, bool densitiesCut, bool densitiesEnded,
                             char decimalSeparator) {
  // Both calls are made before the results are compared, so that a fault in the boundaries line
  // does not keep the densities line from being noted.
  const bool first =
      Note(files_[0], n, boundaries, boundariesCut, false, RecordRows::kBoundaryColumns, decimalSeparator);
  const bool second = Note(files_[1], n, densities, densitiesCut, densitiesEnded, RecordRows::kDensityColumns,
                           decimalSeparator);
  if (first != second && !oneSided_ && !densitiesEnded) oneSided_.emplace(first ? 0 : 1, n);
}

// Keeps just the first fault of each array. Neither native lines nor one-sided skips are recorded
// for rows, so MismatchMessage adds no second sentence for arrays.
void SkippedLines::NoteRows(std::uint64_t n, const double* boundaries, const double* densities) {
  for (int f = 0; f < 2; ++f) {
    FileSkips& file = files_[f];
    if (file.firstLine != 0) continue;
    std::string fault = f == 0 ? RowFault(boundaries, RecordRows::kBoundaryColumns)
                               : RowFault(densities, RecordRows::kDensityColumns);
    if (fault.empty()) continue;
    file.firstLine = n;
    file.firstReason = std::move(fault);
  }
}

// A file without a skipped line is left out, and with none in either the text is empty. Only the
// start of the joined text gets a capital.
std::string SkippedLines::FirstSkips() const {
  std::vector<std::string> parts;
  for (int f = 0; f < 2; ++f) {
    if (files_[f].firstLine == 0) continue;
    parts.push_back(fmt::format("{} {} of {} is not read: {}", Entry(), files_[f].firstLine, names_[f],
                                files_[f].firstReason));
  }
  return Capitalised(fmt::format("{}", fmt::join(parts, "; ")));
}

std::string SkippedLines::Warning(std::uint64_t count) const {
  if (rows_) return fmt::format("{}. {} {}", FirstSkips(), count, messages::kRowsSkipped);
  return fmt::format("{}. {} {}", FirstSkips(), count, messages::kPairsSkipped);
}

std::string SkippedLines::NativeCrust1Message(std::uint64_t pairs) const {
  if (rows_ || pairs != kNativeCrust1Lines) return {};
  // Every one of the 64800 lines must have had the layout: a single header or odd line among them
  // leaves the count short and the file is not named as native.
  const bool native[2] = {files_[0].nativeLines == kNativeCrust1Lines,
                          files_[1].nativeLines == kNativeCrust1Lines};
  if (!native[0] && !native[1]) return {};
  // Layer tops lie below sea level in nearly every cell; densities are never negative. A file of
  // the other kind is named as the model names it.
  std::string bnds = "crust1.bnds", rho = "crust1.rho";
  // When both files are native and the sign does not tell them apart, the order the user gave is
  // kept. Otherwise the sign decides, which also puts swapped files right: if only the second
  // holds negative values, it becomes --bnds and the first --rho.
  if (native[0] && native[1] && files_[0].negative == files_[1].negative) {
    bnds = names_[0];
    rho = names_[1];
  } else {
    for (int f = 0; f < 2; ++f) {
      if (native[f]) (files_[f].negative ? bnds : rho) = names_[f];
    }
  }
  const std::string which = native[0] && native[1] ? fmt::format("{} and {} are", names_[0], names_[1])
                                                   : fmt::format("{} is", names_[native[0] ? 0 : 1]);
  return fmt::format(
      "{}: {} in the CRUST1.0 model's own layout ({} lines of eight or nine numbers, no cell coordinates), "
      "which a run does not read. Convert the model's two files into a boundaries file and a densities file "
      "first (--bottom-thickness: where the layer under the Moho ends, in metres below each cell's Moho; or "
      "--bottom-depth for one depth below sea level), then run on the two files written:\n{}",
      messages::kNoCellRead, which, kNativeCrust1Lines, ImportCrust1Command(bnds, rho));
}

// Gives both positions first, then, if one file had an unread line that the other did not, the
// likely cause of the shift.
std::string SkippedLines::MismatchMessage(std::uint64_t n, const CellPair& pair) const {
  std::string text = fmt::format(
      "{} ({} {}): {} {} of {} is at longitude {}, latitude {}; {} {} of {} at longitude {}, latitude {}",
      messages::kDifferentPosition, Entry(), n, Entry(), n, names_[0], pair.boundary.lon, pair.boundary.lat,
      Entry(), n, names_[1], pair.density.lon, pair.density.lat);
  if (!oneSided_) return text;
  const auto [f, line] = *oneSided_;
  const std::string& mine = names_[f];
  const std::string& other = names_[1 - f];
  // The stored reason belongs to the file's first skipped line, so it may be used only when that
  // is the one-sided line. The prefix must match LineFault's wording; cutting it off leaves the
  // quoted header in its brackets.
  if (line == files_[f].firstLine && files_[f].firstReason.starts_with("it is a header line")) {
    return fmt::format(
        "{}. Line {} of {} is a header line that {} does not have {}: every later line of {} is one line "
        "off against {}. Remove it, or give {} a header line too",
        text, line, mine, other,
        files_[f].firstReason.substr(std::string_view("it is a header line ").size()), mine, other, other);
  }
  return fmt::format(
      "{}. Line {} of {} was not read while line {} of {} was: from there on the two files' lines may "
      "not describe the same cells; each file needs one line per cell, in the same order",
      text, line, mine, line, other);
}

}  // namespace crustdens
