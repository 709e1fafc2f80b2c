// The density run: checks, grid, files, the line loop and the totals. Without a grid the input files
// are read a block of line pairs at a time; the block's cells are computed side by side on OpenMP
// threads, each cell apart from the others; then their lines are written and their totals added in
// input order. With a grid every pair is read first (records only) and asked what it needs of the
// grid; then the grid is streamed once, each row adding to the cells it lies under
// (TopographyPass.h), and the cells are computed from the answers; the lines are written after the
// last row, so a damaged grid ends the run before any cell line. The output, the totals, the
// progress reports and every early end are therefore the same whatever the number of threads and
// whichever way the grid's rows are stored.
#include "density/RunEngine.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/MessageSink.h"
#include "base/Messages.h"
#include "base/SameFile.h"
#include "base/StagedFile.h"
#include "base/VariablePath.h"
#include "base/VirtualPath.h"
#include "density/CellDensity.h"
#include "density/CellPairs.h"
#include "density/CountedLayers.h"
#include "density/LineReader.h"
#include "density/ModelNotices.h"
#include "density/OutputFile.h"
#include "density/RunTally.h"
#include "density/SkippedLines.h"
#include "density/TopographyPass.h"
#include "density/TopographyQuestions.h"
#include "geometry/CellGeometry.h"
#include "geometry/SquareRows.h"
#include "grid/GridHeader.h"
#include "grid/formats/OpenGrid.h"
#include "grid/model/GridArrays.h"
#include "grid/model/GridImport.h"
#include "grid/model/MemoryGridRows.h"
#include "grid/source/GridRowSource.h"
#include "grid/source/RowBlocks.h"

namespace crustdens {

namespace {

std::string Reason(int error) { return std::system_category().message(error); }

// Where a run that rewrote an old file in place stopped: what the file holds after a failed write.
std::string LinesKeptInPlace(const OutputFile& output) {
  const std::uint64_t lines = output.LinesKept();
  if (lines == 0) return "; the old file, rewritten in place, is now empty";
  if (lines == 1) return "; the old file, rewritten in place, now holds the header line alone";
  // The line's first two fields are the cell's longitude and latitude.
  std::istringstream last(output.LastLineKept());
  std::string lon, lat;
  last >> lon >> lat;
  return fmt::format(
      "; the old file, rewritten in place, now holds the header and the lines of the first {} cells, the "
      "last at longitude {}, latitude {}",
      lines - 1, lon, lat);
}

// Progress reports closer together than this are not worth a callback.
constexpr double kProgressStep = 0.001;
// Line pairs read, computed and written together: enough to keep every thread busy, few enough
// that progress and the output advance steadily. Only parsed records are kept, never the lines.
constexpr std::size_t kBlockPairs = 2048;

// One pair of lines (or rows) of a block: what it was, its records, and how far the input had
// been read after it, in bytes of the boundaries file or in rows (for the progress report made
// when its line is written).
struct PendingPair {
  PairKind kind = PairKind::Skipped;
  CellPair pair;
  std::uint64_t position = 0;
  bool outsideRegion = false;  // a cell whose centre lies outside the run's region: left out
};

// A cell that is computed and written.
bool Kept(const PendingPair& pending) { return pending.kind == PairKind::Cell && !pending.outsideRegion; }

// Why a block stopped short of kBlockPairs pairs, or Full.
enum class BlockEnd { Full, EndOfFile, Cancelled, Mismatch, InputError };

class DensityRun {
 public:
  DensityRun(const RunRequest& request, const MemoryInputs& inputs, bool outputOptional,
             const RunCallbacks& callbacks)
      : request_(request), inputs_(inputs), outputOptional_(outputOptional), callbacks_(callbacks) {}

  RunReport Execute();

 private:
  bool UsesGrid() const { return request_.options.upperBoundary == UpperBoundary::ElevationGrid; }
  bool GridFromFile() const { return !request_.gridRows && !inputs_.grid; }
  bool CheckPaths();
  bool CheckRegion();
  bool PrepareOutput();
  bool OpenGrid();
  bool OpenFiles();
  bool OpenOutput();
  bool OutputReady();
  bool FirstCellComputed() const;
  void ReadCells();
  void ReadCellsOverGrid();
  bool FinishInput(BlockEnd end);
  BlockEnd ReadBlock(std::size_t pairs);
  bool InputAtEnd();
  bool ReadPair(PendingPair& pending);
  std::vector<TopographyQuestion> AskCells(std::vector<std::size_t>& firstQuestion,
                                           std::vector<SurfaceLevels>& levelSets) const;
  bool StreamGrid();
  void ComputeBlock(const CellVolumes& volumes, bool stopOnCancel);
  bool WriteBlock(bool stopOnCancel);
  void WriteCell(const CellPair& pair, const CellOutcome& cell, std::uint64_t row);
  void CountPair(const PendingPair& pending);
  void CountModelFaults(const BoundaryRecord& boundary, const CellOutcome& cell);
  void EndReading();
  void WarnAfterRun();
  void CloseAll();
  void CloseOutput();
  void Summarise();

  void EndEarly(std::string message);
  bool CancelRequested() const {
    return callbacks_.cancel && callbacks_.cancel->load(std::memory_order_relaxed);
  }
  void Progress(RunPhase phase, double fraction);
  // The share of the boundaries file (or rows) up to `position`, read or written in `phase`.
  void LineProgress(RunPhase phase, std::uint64_t position);
  int Threads() const {
    return request_.threads > 0 ? std::min(request_.threads, kMaxRunThreads) : omp_get_max_threads();
  }
  bool InputFailed(const LineReader& reader, const std::string& path);

  const RunRequest& request_;
  const MemoryInputs& inputs_;
  const bool outputOptional_;
  const RunCallbacks& callbacks_;
  RunReport report_;
  const CellGeometry geometry_{kEarthRadius, request_.options.cells};
  // The grid as rows read one after the other, and where its squares lie under the cells.
  std::shared_ptr<GridRowSource> gridRows_;
  std::unique_ptr<GridImport> arraysGrid_;  // a grid given as arrays, copied as floats
  std::unique_ptr<SquareRows> squares_;
  std::string gridExtent_;           // for the message on cells beyond the grid
  std::optional<RegionBox> region_;  // the cells kept: every cell when empty
  // The output is written under a temporary name and renamed into place when the run ends.
  std::optional<StagedFile> staged_;
  OutputFile output_;
  LineReader boundaries_;
  LineReader densities_;
  std::string boundariesLine_;
  std::string densitiesLine_;
  std::size_t nextRow_ = 0;  // of inputs_.records
  double reportedFraction_ = 0.0;
  RunPhase reportedPhase_ = RunPhase::ReadingCells;
  std::uint64_t pairsRead_ = 0;  // line pairs taken from the files, whatever became of them
  std::uint64_t cellsRead_ = 0;
  int gridMessages_ = 0;
  // The current block: its pairs, the outcomes of its cells and which of them were computed.
  std::vector<PendingPair> block_;
  std::vector<CellOutcome> outcomes_;
  std::vector<unsigned char> computed_;
  // Why the pairs skipped were skipped, and the pair that named two places.
  SkippedLines skipped_{inputs_.records ? "the boundaries array" : request_.boundariesPath,
                        inputs_.records ? "the densities array" : request_.densitiesPath,
                        inputs_.records != nullptr};
  CellPair mismatch_;
};

void DensityRun::EndEarly(std::string message) {
  report_.outcome = RunOutcome::EndedEarly;
  Notify(callbacks_.messages, message);
  if (report_.endMessage.empty()) report_.endMessage = std::move(message);
}

void DensityRun::Progress(RunPhase phase, double fraction) {
  if (callbacks_.progress) callbacks_.progress(phase, fraction);
}

void DensityRun::LineProgress(RunPhase phase, std::uint64_t position) {
  const std::uint64_t size = inputs_.records ? inputs_.records->count : boundaries_.Size();
  if (size == 0) return;
  if (phase != reportedPhase_) {
    reportedPhase_ = phase;
    reportedFraction_ = 0.0;
  }
  const double fraction = static_cast<double>(position) / static_cast<double>(size);
  if (fraction - reportedFraction_ >= kProgressStep) {
    reportedFraction_ = fraction;
    Progress(phase, fraction);
  }
}

bool DensityRun::CheckPaths() {
  const bool inputFiles = !inputs_.records;
  const bool gridFile = UsesGrid() && GridFromFile();
  if ((inputFiles && (request_.boundariesPath.empty() || request_.densitiesPath.empty())) ||
      (!outputOptional_ && request_.outputPath.empty())) {
    EndEarly(messages::kPathsRequired);
    return false;
  }
  if (gridFile && request_.gridPath.empty()) {
    EndEarly(messages::kGridPathRequired);
    return false;
  }
  // The output is created (emptied) before the inputs are read: it must not be one of them.
  const std::string& out = request_.outputPath;
  if (out.empty()) return true;
  // A grid read through a GDAL virtual path (/vsigzip/FILE.gz) is the file that path reads.
  if ((inputFiles && (SameFile(out, request_.boundariesPath) || SameFile(out, request_.densitiesPath))) ||
      (gridFile && SameFile(out, FileBehindVirtualPath(request_.gridPath)))) {
    EndEarly(fmt::format("{}: {}", messages::kOutputIsInput, out));
    return false;
  }
  return true;
}

// Before the grid is loaded, so that an output the run cannot write costs no load.
bool DensityRun::PrepareOutput() {
  if (request_.outputPath.empty()) return true;  // a run without a text output
  staged_.emplace(request_.outputPath);
  if (!staged_->Ok()) {
    EndEarly(fmt::format("{} {}: {}", messages::kCannotOpenOutput, request_.outputPath, staged_->Error()));
    return false;
  }
  return true;
}

// Reads the grid's header: a file no reader takes, or whose header is unsound, ends the run before
// the output is touched. Its rows are read later, once the cells are known.
bool DensityRun::OpenGrid() {
  // The readers say that a grid could not be opened, not why; the system's reason is said here.
  // Looked up without opening the file, which may be a pipe that is to be read once (GDAL's virtual
  // paths are no files of the system).
  // A netCDF variable (FILE?NAME, NETCDF:"FILE":NAME) is read from its file.
  const std::optional<VariablePath> variable = SplitVariablePath(request_.gridPath);
  const std::string& gridFile = variable ? variable->file : request_.gridPath;
  if (GridFromFile() && !gridFile.starts_with("/vsi") && ::access(gridFile.c_str(), R_OK) != 0) {
    EndEarly(fmt::format("{}{}: {}", messages::kErrorOpeningFile, gridFile, Reason(errno)));
    return false;
  }
  // A read that a cancel cut short is no damaged grid: the reader's word on it is not passed on.
  MessageSink sink = [this](std::string_view text) {
    if (CancelRequested()) return;
    ++gridMessages_;
    report_.endMessage = text;
    Notify(callbacks_.messages, text);
  };
  bool told = false;
  if (request_.gridRows) {
    gridRows_ = request_.gridRows;
  } else if (inputs_.grid) {
    // A grid given as arrays is one more source of rows, read from its copy as floats.
    arraysGrid_ = std::make_unique<GridImport>(sink);
    if (LoadGridArrays(*arraysGrid_, *inputs_.grid)) {
      gridRows_ = std::make_shared<MemoryGridRows>(
          *arraysGrid_, RowsPerBlock(arraysGrid_->nx, sizeof(float), arraysGrid_->ny));
    }
  } else {
    OpenGridOptions options;
    options.cancel = callbacks_.cancel;
    gridRows_ = OpenGridRows(request_.gridPath, sink, options, told);
  }
  if (!gridRows_ && CancelRequested()) {
    report_.outcome = RunOutcome::Cancelled;
    report_.endMessage.clear();
    return false;
  }
  if (!gridRows_) {
    report_.outcome = RunOutcome::EndedEarly;
    // The readers say why they could not read a file they recognised; a file none of them
    // recognised would otherwise end the run without a word.
    if (gridMessages_ == 0) EndEarly(UnknownGridFormat(request_.gridPath));
    return false;
  }
  report_.endMessage.clear();
  const GridHeader& header = gridRows_->Header();
  squares_ = std::make_unique<SquareRows>(
      geometry_.Radius(), GridLattice{header.nx, header.ny, header.xmin, header.ymin, header.dx, header.dy},
      geometry_.Cells());
  gridExtent_ =
      fmt::format("{}: nodes from longitude {} to {}, latitude {} to {}{}",
                  GridFromFile() ? request_.gridPath : "the grid given in memory", header.xmin, header.xmax,
                  header.ymin, header.ymax, squares_->Windows().Periodic() ? " (every longitude)" : "");
  if (request_.region.kind == RegionKind::Grid) {
    const bool everyLongitude = squares_->Windows().Periodic();
    region_ = RegionBox{everyLongitude ? -180.0 : header.xmin, everyLongitude ? 180.0 : header.xmax,
                        header.ymin, header.ymax};
  }
  return true;
}

bool DensityRun::OpenOutput() {
  const bool opened = staged_->Descriptor() >= 0 ? output_.OpenDescriptor(staged_->Descriptor())
                                                 : output_.Open(staged_->WritePath());
  if (!opened) {
    EndEarly(
        fmt::format("{} {}: {}", messages::kCannotOpenOutput, request_.outputPath, Reason(output_.Error())));
    return false;
  }
  output_.SetColumns(request_.columns);
  output_.WriteHeader();
  return true;
}

bool DensityRun::OpenFiles() {
  if (inputs_.records) return true;
  for (auto [reader, path] :
       {std::pair{&boundaries_, &request_.boundariesPath}, std::pair{&densities_, &request_.densitiesPath}}) {
    // A line without end, or a pipe that sends nothing, must not keep a cancel waiting.
    reader->SetCancel(callbacks_.cancel);
    if (!reader->Open(*path)) {
      EndEarly(fmt::format("{} \"{}\": {}", messages::kCannotOpenInput, *path, Reason(reader->Error())));
      return false;
    }
    if (reader->LooksUtf16()) {
      EndEarly(fmt::format("{} \"{}\": {}", messages::kCannotReadInput, *path, messages::kUtf16Input));
      return false;
    }
  }
  return true;
}

bool DensityRun::InputFailed(const LineReader& reader, const std::string& path) {
  if (reader.Error() == 0) return false;
  EndEarly(fmt::format("{} \"{}\": {}", messages::kCannotReadInput, path, Reason(reader.Error())));
  return true;
}

// Inverted layers are said with the first cell that has one, in input order.
void DensityRun::CountModelFaults(const BoundaryRecord& boundary, const CellOutcome& cell) {
  if (cell.layersInverted == 0) return;
  if (report_.layersInverted == 0)
    Notify(callbacks_.messages, fmt::format("{} {} {}: {}", messages::kLayerInverted, boundary.lon,
                                            boundary.lat, messages::kLayerInvertedHow));
  report_.layersInverted += static_cast<std::uint64_t>(cell.layersInverted);
}

void DensityRun::CountPair(const PendingPair& pending) {
  if (pending.kind != PairKind::Cell) {
    ++report_.pairsSkipped;
    return;
  }
  ++cellsRead_;
  if (pending.outsideRegion) {
    ++report_.cellsOutsideRegion;
    return;
  }
  if (pending.pair.extraFields) ++report_.pairsWithExtraFields;
  const CellGrid& cells = request_.options.cells;
  const BoundaryRecord& cell = pending.pair.boundary;
  if (!cells.CentreIndex(cell.lon, -180.0) || !cells.CentreIndex(cell.lat, -90.0)) ++report_.cellsNotCentred;
  if (squares_ && !squares_->Windows().CoversCell(pending.pair.boundary.lon, pending.pair.boundary.lat))
    ++report_.cellsOutsideGrid;
}

void DensityRun::WriteCell(const CellPair& pair, const CellOutcome& cell, std::uint64_t row) {
  const BoundaryRecord& boundary = pair.boundary;
  CountModelFaults(boundary, cell);
  if (!TallyCell(cell, report_) || !OutputReady()) return;
  if (cell.iceAsRock) ++report_.cellsIceAsRock;
  if (output_.IsOpen() && output_.HasChosenColumns()) {
    output_.WriteColumns(ColumnValues(boundary, cell.result, request_.options.cells));
  } else if (output_.IsOpen()) {
    output_.WriteCell(boundary.lon, boundary.lat, boundary.bound[1], cell.result.density);
  }
  if (!callbacks_.cellWritten && !callbacks_.cellPairWritten) return;
  CellResult written = cell.result;
  written.row = row;
  if (callbacks_.cellWritten) callbacks_.cellWritten(boundary, written);
  if (callbacks_.cellPairWritten) callbacks_.cellPairWritten(pair, written);
}

// Reads and parses pairs until the block holds `pairs`, the boundaries file ends, the run is
// cancelled, an input fails or a pair names two places; a failed or mismatched pair is not kept.
// The cancel is looked at before every pair, since a slow input (a pipe) may take long to fill a
// block.
BlockEnd DensityRun::ReadBlock(std::size_t pairs) {
  block_.clear();
  while (block_.size() < pairs) {
    // A cancel also ends a wait for input that does not come: no end of the file, then.
    if (InputAtEnd()) return CancelRequested() ? BlockEnd::Cancelled : BlockEnd::EndOfFile;
    if (CancelRequested()) return BlockEnd::Cancelled;
    PendingPair pending;
    if (!ReadPair(pending)) return BlockEnd::InputError;
    if (CancelRequested()) return BlockEnd::Cancelled;  // a line may have taken long to read
    ++pairsRead_;
    if (pending.kind == PairKind::Mismatch) {
      mismatch_ = pending.pair;
      return BlockEnd::Mismatch;
    }
    pending.outsideRegion = pending.kind == PairKind::Cell && region_ &&
                            !region_->Contains(pending.pair.boundary.lon, pending.pair.boundary.lat);
    block_.push_back(pending);
    if (squares_) LineProgress(RunPhase::ReadingCells, pending.position);  // all pairs before the grid
  }
  return BlockEnd::Full;
}

bool DensityRun::InputAtEnd() {
  return inputs_.records ? nextRow_ >= inputs_.records->count : boundaries_.AtEnd();
}

// The next pair of lines, or of rows; false when an input file failed.
bool DensityRun::ReadPair(PendingPair& pending) {
  if (inputs_.records) {
    pending.kind = PairFromRows(*inputs_.records, nextRow_++, pending.pair);
    pending.position = nextRow_;
    if (pending.kind == PairKind::Skipped) {
      const std::size_t row = nextRow_ - 1;
      skipped_.NoteRows(nextRow_, inputs_.records->boundaries + row * RecordRows::kBoundaryColumns,
                        inputs_.records->densities + row * RecordRows::kDensityColumns);
    }
    return true;
  }
  boundaries_.ReadLine(boundariesLine_);
  const bool densitiesEnded = densities_.AtEnd();
  densities_.ReadLine(densitiesLine_);
  if (boundaries_.Error() != 0 || densities_.Error() != 0) return false;
  // An overlong line was cut short: what is left of it is not the line.
  pending.kind = boundaries_.LineCut() || densities_.LineCut()
                     ? PairKind::Skipped
                     : ParsePair(boundariesLine_, densitiesLine_, request_.decimalSeparator, pending.pair);
  pending.position = boundaries_.BytesRead();
  if (pending.kind == PairKind::Skipped)
    skipped_.NoteLines(pairsRead_ + 1, boundariesLine_, boundaries_.LineCut(), densitiesLine_,
                       densities_.LineCut(), densitiesEnded, request_.decimalSeparator);
  return true;
}

// Every cell apart from the others; nothing shared is written here. With stopOnCancel a cancel
// leaves the cells not yet begun uncomputed.
void DensityRun::ComputeBlock(const CellVolumes& volumes, bool stopOnCancel) {
  const auto n = static_cast<std::int64_t>(block_.size());
  outcomes_.resize(block_.size());
  computed_.assign(block_.size(), 0);
  const int threads = Threads();
#pragma omp parallel for schedule(dynamic, 4) num_threads(threads) if (threads > 1)
  for (std::int64_t i = 0; i < n; ++i) {
    const PendingPair& pending = block_[static_cast<std::size_t>(i)];
    if (!Kept(pending) || (stopOnCancel && CancelRequested())) continue;
    outcomes_[static_cast<std::size_t>(i)] =
        EvaluateCell(request_.options, pending.pair.boundary, pending.pair.density, volumes);
    computed_[static_cast<std::size_t>(i)] = 1;
  }
}

// The block's lines and totals in input order, with the checks a pair-by-pair run makes before
// and after each pair (with stopOnCancel, the cancel before each pair). False when the run ends
// here (cancelled, or the output failed).
bool DensityRun::WriteBlock(bool stopOnCancel) {
  for (std::size_t i = 0; i < block_.size(); ++i) {
    const PendingPair& pending = block_[i];
    if ((stopOnCancel && CancelRequested()) || (Kept(pending) && !computed_[i])) {
      report_.outcome = RunOutcome::Cancelled;
      return false;
    }
    CountPair(pending);
    if (Kept(pending))
      WriteCell(pending.pair, outcomes_[i], inputs_.records ? pending.position - 1 : cellsRead_ - 1);
    if (output_.Error() != 0) return false;  // reported when the file is closed
    // Without a grid the lines are read, computed and written block by block; with one, their
    // lines are written after its pass.
    LineProgress(squares_ ? RunPhase::WritingCells : RunPhase::ReadingCells, pending.position);
  }
  return true;
}

// What ended the input after the lines of its last block were written: false when the run ends
// there.
bool DensityRun::FinishInput(BlockEnd end) {
  if (end == BlockEnd::Full) return true;
  if (end == BlockEnd::Cancelled) {
    report_.outcome = RunOutcome::Cancelled;
    return false;
  }
  // What ended the block comes after its last pair, as the next pair would have.
  if (end != BlockEnd::EndOfFile && CancelRequested()) {
    report_.outcome = RunOutcome::Cancelled;
    return false;
  }
  if (end == BlockEnd::Mismatch) {
    // The mismatched pair was read but is not in the block.
    EndEarly(skipped_.MismatchMessage(pairsRead_, mismatch_));
    return false;
  }
  if (end == BlockEnd::InputError) {
    if (!InputFailed(boundaries_, request_.boundariesPath)) InputFailed(densities_, request_.densitiesPath);
    return false;
  }
  if (InputFailed(boundaries_, request_.boundariesPath)) return false;
  EndReading();
  return false;
}

void DensityRun::ReadCells() {
  if (UsesGrid()) {
    ReadCellsOverGrid();
    return;
  }
  const CellVolumes volumes{geometry_, nullptr};
  block_.reserve(kBlockPairs);
  Progress(RunPhase::ReadingCells, 0.0);
  for (;;) {
    const BlockEnd end = ReadBlock(kBlockPairs);
    // A cancel seen while reading comes after the pairs read so far, which a pair-by-pair run
    // would have written already (input from a pipe may have taken long to arrive): they are
    // written. A cancel that comes while a block is computed or written stops before the next
    // pair, as it would pair by pair.
    const bool stopOnCancel = end != BlockEnd::Cancelled;
    ComputeBlock(volumes, stopOnCancel);
    if (!WriteBlock(stopOnCancel) || !FinishInput(end)) return;
  }
}

// What the block's cells ask of the grid, each cell's questions together: those of pair i are
// questions[firstQuestion[i] .. firstQuestion[i + 1]).
std::vector<TopographyQuestion> DensityRun::AskCells(std::vector<std::size_t>& firstQuestion,
                                                     std::vector<SurfaceLevels>& levelSets) const {
  std::vector<TopographyQuestion> questions;
  firstQuestion.assign(block_.size() + 1, 0);
  const QuestionRecorder recorder(questions, levelSets);
  for (std::size_t i = 0; i < block_.size(); ++i) {
    firstQuestion[i] = questions.size();
    const PendingPair& pending = block_[i];
    if (Kept(pending))
      EvaluateCell(request_.options, pending.pair.boundary, pending.pair.density,
                   CellVolumes{geometry_, &recorder});
  }
  firstQuestion.back() = questions.size();
  return questions;
}

// Computes every cell of the pairs read over the grid's rows, streamed once. False when the grid
// turned out to be damaged (its reader said why) or the run was cancelled meanwhile; the cells
// whose rows were all read by then are computed and marked.
bool DensityRun::StreamGrid() {
  std::vector<std::size_t> firstQuestion;
  LevelQuestions levels;
  const std::vector<TopographyQuestion> questions = AskCells(firstQuestion, levels.sets);
  TopographyPassCallbacks pass;
  pass.cancelled = [this] { return CancelRequested(); };
  Progress(RunPhase::GridPass, 0.0);
  pass.progress = [this](double fraction) { Progress(RunPhase::GridPass, fraction); };
  std::vector<TopographyAnswer> answers;
  const StreamEnd end = AnswerOverRows(*gridRows_, *squares_, questions, levels, Threads(), pass, answers);
  // The grid's rows are read: the reader's buffers (and a grid given as arrays) go before the
  // outcomes are made, so that the two never add up.
  gridRows_.reset();
  arraysGrid_.reset();
  outcomes_.assign(block_.size(), CellOutcome{});
  computed_.assign(block_.size(), 0);
  if (end == StreamEnd::Failed) {
    report_.outcome = CancelRequested() ? RunOutcome::Cancelled : RunOutcome::EndedEarly;
    return false;
  }
  const auto n = static_cast<std::int64_t>(block_.size());
  const int threads = Threads();
#pragma omp parallel for schedule(dynamic, 64) num_threads(threads) if (threads > 1)
  for (std::int64_t k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const PendingPair& pending = block_[i];
    if (!Kept(pending)) continue;
    const std::size_t first = firstQuestion[i], count = firstQuestion[i + 1] - first;
    const std::span<const TopographyAnswer> cellAnswers(answers.data() + first, count);
    if (!std::all_of(cellAnswers.begin(), cellAnswers.end(), [](const auto& a) { return a.complete; }))
      continue;
    const RecordedTopography topography(std::span(questions.data() + first, count), cellAnswers, &levels);
    outcomes_[i] = EvaluateCell(request_.options, pending.pair.boundary, pending.pair.density,
                                CellVolumes{geometry_, &topography});
    computed_[i] = 1;
  }
  if (end == StreamEnd::Cancelled) {
    report_.outcome = RunOutcome::Cancelled;
    return false;
  }
  Progress(RunPhase::GridPass, 1.0);
  return true;
}

// All pairs first, then the grid; the lines in input order once every cell is computed. A cancel
// while the grid streams writes the whole lines of the cells in input order up to the first that
// was not computed.
void DensityRun::ReadCellsOverGrid() {
  Progress(RunPhase::ReadingCells, 0.0);
  const BlockEnd end = ReadBlock(std::numeric_limits<std::size_t>::max());
  if (end == BlockEnd::Cancelled || CancelRequested()) {
    report_.outcome = RunOutcome::Cancelled;
    return;
  }
  const bool streamed = StreamGrid();
  if (!streamed && report_.outcome != RunOutcome::Cancelled) return;  // a damaged grid: no cell line
  // Cancelled before the first cell was computed: no cell line, the target stays as it was.
  if (!streamed && !FirstCellComputed()) return;
  Progress(RunPhase::WritingCells, 0.0);
  if (!WriteBlock(streamed) || !streamed) {
    report_.outcome = RunOutcome::Cancelled;
    return;
  }
  FinishInput(end);
}

// Whether the first cell of the block (if it has one) was computed, so that a line comes of it.
bool DensityRun::FirstCellComputed() const {
  for (std::size_t i = 0; i < block_.size(); ++i) {
    if (Kept(block_[i])) return computed_[i] != 0;
  }
  return true;
}

// The output is opened (an old file rewritten in place emptied) with the first cell line, or
// when the run completes without one: a run that ends before (files swapped, a first pair naming
// two places, a damaged grid, a cancel) creates nothing and leaves an old file as it was.
bool DensityRun::OutputReady() {
  return !staged_ || output_.IsOpen() || (output_.Error() == 0 && OpenOutput());
}

// The boundaries file has been read to its end: the run completed, unless it had lines and not
// one pair was read as a cell, which is no result but a sign of files the run cannot read.
void DensityRun::EndReading() {
  if (cellsRead_ == 0 && report_.pairsSkipped > 0 && inputs_.records) {
    EndEarly(fmt::format("{} ({} rows skipped: each holds a value that is not a finite number). {}.",
                         messages::kNoCellRead, report_.pairsSkipped, skipped_.FirstSkips()));
    return;
  }
  if (cellsRead_ == 0 && report_.pairsSkipped > 0) {
    if (std::string native = skipped_.NativeCrust1Message(pairsRead_); !native.empty()) {
      EndEarly(std::move(native));
      return;
    }
    EndEarly(fmt::format("{} ({} line pairs of {} skipped). {} (this run read \"{}\", from {}). {}.",
                         messages::kNoCellRead, report_.pairsSkipped, request_.boundariesPath,
                         messages::kNoCellCauses, request_.decimalSeparator, request_.decimalSeparatorOrigin,
                         skipped_.FirstSkips()));
    return;
  }
  if (!OutputReady()) return;
  report_.outcome = RunOutcome::Completed;
  Progress(squares_ ? RunPhase::WritingCells : RunPhase::ReadingCells, 1.0);
  WarnAfterRun();
}

// The region's box when one was given; a region that cannot be used ends the run before any file is
// opened.
bool DensityRun::CheckRegion() {
  const RunRegion& region = request_.region;
  if (region.kind == RegionKind::Grid && !UsesGrid()) {
    EndEarly(messages::kRegionNeedsGrid);
    return false;
  }
  if (region.kind != RegionKind::Box) return true;
  if (const std::string fault = RegionBoxFault(region.box); !fault.empty()) {
    EndEarly(fmt::format("{} {}: {}", messages::kBadRegion, RegionText(region.box), fault));
    return false;
  }
  region_ = region.box;
  return true;
}

// What a completed run did not compute as the user would assume, said once each.
void DensityRun::WarnAfterRun() {
  if (report_.pairsSkipped > 0) Notify(callbacks_.messages, skipped_.Warning(report_.pairsSkipped));
  if (report_.cellsOutsideRegion > 0)
    Notify(callbacks_.messages, fmt::format("{} {} {}", report_.cellsOutsideRegion,
                                            messages::kCellsOutsideRegion, RegionText(*region_)));
  if (report_.cellsOutsideGrid > 0)
    Notify(callbacks_.messages,
           fmt::format("{} {} {}", report_.cellsOutsideGrid, messages::kCellsOutsideGrid, gridExtent_));
  if (report_.cellsNotCentred > 0)
    Notify(callbacks_.messages,
           fmt::format("{} {} {} cell: {}", report_.cellsNotCentred, messages::kCellsNotCentred,
                       request_.options.cells.Name(), messages::kCellsNotCentredHint));
  if (report_.cellsNotFinite > 0)
    Notify(callbacks_.messages, fmt::format("{} {}", report_.cellsNotFinite, messages::kCellsNotFinite));
  if (report_.pairsWithExtraFields > 0)
    Notify(callbacks_.messages, fmt::format("{} {}", report_.pairsWithExtraFields, messages::kExtraFields));
  if (report_.cellsIceAsRock > 0) {
    RunOptions iceAsIce = request_.options;
    iceAsIce.include[kIce] = true;
    Notify(callbacks_.messages,
           fmt::format("{} {} --column surface --layers {}", report_.cellsIceAsRock, messages::kIceAsRock,
                       fmt::join(LayerNameList(iceAsIce.include), ",")));
  }
}

// The grid first, then the readers, then the output, whose close may still reveal a failed
// write: a run whose output is incomplete never counts as completed.
void DensityRun::CloseAll() {
  squares_.reset();
  gridRows_.reset();
  arraysGrid_.reset();
  boundaries_.Close();
  densities_.Close();
  CloseOutput();
}

// The header and the whole lines written take the target's place when the run wrote a cell line
// or completed; a run that ended before leaves a file that was there as it was and creates none.
// A failed write replaces nothing, but an old file already rewritten in place keeps the header
// and the whole lines that reached it, which the message tells.
void DensityRun::CloseOutput() {
  const bool wasOpen = output_.IsOpen();
  if (!output_.Close() && wasOpen) {
    const bool inPlace = staged_ && staged_->ReplacedInPlace();
    EndEarly(fmt::format("{} {}: {}{}", messages::kCannotWriteOutput, request_.outputPath,
                         Reason(output_.Error()), inPlace ? LinesKeptInPlace(output_) : ""));
    staged_.reset();
    return;
  }
  if (!staged_) return;
  if (wasOpen && !staged_->Commit()) {
    EndEarly(fmt::format("{} {}: {}", messages::kCannotWriteOutput, request_.outputPath, staged_->Error()));
  }
  staged_.reset();
}

void DensityRun::Summarise() {
  report_.cellsRead = cellsRead_;
  if (report_.outcome == RunOutcome::Completed) SummariseTotals(report_, request_.options.densityType);
}

RunReport DensityRun::Execute() {
  if (CheckPaths() && CheckRegion() && PrepareOutput() && (!UsesGrid() || OpenGrid())) {
    if (CancelRequested()) {
      report_.outcome = RunOutcome::Cancelled;
    } else if (OpenFiles()) {
      ReadCells();
    }
  }
  CloseAll();
  Summarise();
  return std::move(report_);
}

}  // namespace

double ClampedFraction(double fraction) {
  return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

double RunFraction(RunPhase phase, double fraction, bool withGrid) {
  const double f = ClampedFraction(fraction);
  if (!withGrid) return f;
  // The model's lines are read in a moment next to the grid's rows; the lines written, too.
  constexpr double kReading = 0.02, kWriting = 0.02;
  switch (phase) {
    case RunPhase::ReadingCells:
      return kReading * f;
    case RunPhase::GridPass:
      return kReading + (1.0 - kReading - kWriting) * f;
    case RunPhase::WritingCells:
      return 1.0 - kWriting + kWriting * f;
  }
  return f;
}

RunReport RunDensity(const RunRequest& request, const RunCallbacks& callbacks) {
  return DensityRun(request, MemoryInputs{}, /*outputOptional=*/false, callbacks).Execute();
}

RunReport RunDensityInMemory(const RunRequest& request, const MemoryInputs& inputs,
                             const RunCallbacks& callbacks) {
  return DensityRun(request, inputs, /*outputOptional=*/true, callbacks).Execute();
}

}  // namespace crustdens
