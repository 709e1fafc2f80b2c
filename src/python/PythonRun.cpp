// The run for Python: request and inputs from the arguments, the run on a worker thread, and its
// report and cells as a dict.
#include "PythonRun.h"

#include <fmt/format.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ArrayArguments.h"
#include "CellShapes.h"
#include "density/CellChoice.h"
#include "density/CellMass.h"
#include "density/CountedLayers.h"
#include "density/LayerStack.h"
#include "density/RunEngine.h"
#include "density/RunSummary.h"

namespace crustdens::python {

namespace {

// How often the waiting thread looks for signals.
constexpr std::chrono::milliseconds kSignalPoll{50};

// The written cells, as the run reports them, with their masses, loads and layer stacks.
struct CellColumns {
  explicit CellColumns(const RunOptions& runOptions) : options(runOptions) {}

  // A copy, so the layer flags, cell size and boundary choices that Add uses stay as they were
  // when the columns were made.
  RunOptions options;
  // Entry i of each per-cell vector belongs to the i-th cell added; the arrays handed to Python
  // line up only because of this.
  std::vector<double> lon, lat, bottomOfWater, density, volume, mass, load;
  // Per cell and layer: bottom and top (m), and density (kg/m3); NaN for a layer not counted.
  std::vector<double> layerBounds, layerDensity;
  std::vector<std::int64_t> row;
  std::vector<CellShape> shapes;

  // Appends one entry to every per-cell vector, in the order of the calls. It takes no lock, so
  // calls must not overlap, and it touches no Python object, so it can run without the GIL.
  void Add(const CellPair& pair, const CellResult& cell) {
    const BoundaryRecord& boundary = pair.boundary;
    shapes.push_back(cell.shape);
    row.push_back(static_cast<std::int64_t>(cell.row));
    lon.push_back(boundary.lon);
    lat.push_back(boundary.lat);
    bottomOfWater.push_back(boundary.bound[1]);
    density.push_back(cell.density);
    volume.push_back(cell.volume);
    mass.push_back(CellMass(cell));
    // Uses the mass pushed just above, so the mass must be appended before the load.
    load.push_back(CellLoad(mass.back(), options.cells, boundary.lat));
    // The bottom goes in before the top, so index 0 of the last axis of "layer_bounds" is the
    // bottom and index 1 the top.
    for (const LayerBounds& layer : CellLayerStack(options, boundary, cell.shape)) {
      layerBounds.push_back(layer.bottom);
      layerBounds.push_back(layer.top);
    }
    for (const double rho : LayerDensities(options, pair.density)) layerDensity.push_back(rho);
  }
};

// values as an array of shape (cells, inner...).
py::array_t<double> ToArray(const std::vector<double>& values, std::vector<py::ssize_t> inner) {
  // The number of cells follows from the length: 36 values with inner (9, 2) make 18 per cell,
  // hence shape (2, 9, 2). The length must be a multiple of that product, since the copy writes
  // all values; no values give (0, 9, 2).
  py::ssize_t each = 1;
  for (const py::ssize_t n : inner) each *= n;
  inner.insert(inner.begin(), static_cast<py::ssize_t>(values.size()) / each);
  py::array_t<double> out(inner);
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

template <typename T>
py::array_t<T> ToArray(const std::vector<T>& values) {
  py::array_t<T> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

const char* OutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Completed:
      return "completed";
    case RunOutcome::Cancelled:
      return "cancelled";
    case RunOutcome::EndedEarly:
      break;
  }
  return "ended_early";
}

// The summary under the keys of `crustdens run --json`.
void AddSummary(py::dict& out, const RunReport& report, const RunOptions& options) {
  for (const SummaryField& field : RunSummary(report, options)) out[field.key] = py::cast(field.value);
}

// Turns the Python arguments into a request and raises ValueError, naming the argument, for a
// value outside its choices. Arrays are not handled here: only text sets a path, and Run passes
// arrays through MemoryInputs.
RunRequest BuildRequest(const py::object& boundaries, const py::object& densities, const py::object& grid,
                        const std::string& type, const std::string& upper, const py::sequence& layers,
                        const std::string& decimalSeparator, int threads, const std::string& output,
                        const py::object& cellSize, const std::string& column) {
  RunRequest request;
  // None: the model's own, read from its centres before the run.
  if (!cellSize.is_none()) {
    const std::optional<double> size = py::isinstance<py::str>(cellSize)
                                           ? CellGrid::ParseSize(cellSize.cast<std::string>())
                                           : std::optional<double>(cellSize.cast<double>());
    // A text that does not parse and a number that gives no valid grid both end as an empty
    // optional, so one error covers both.
    const std::optional<CellGrid> cells = size ? CellGrid::OfSize(*size) : std::nullopt;
    if (!cells) throw py::value_error("cell_size: " + CellGrid::SizeRule());
    request.options.cells = *cells;
  }
  if (type != "topo" && type != "crust") throw py::value_error("type: must be 'topo' or 'crust'");
  if (upper != "grid" && upper != "water") throw py::value_error("upper: must be 'grid' or 'water'");
  if (column != "model" && column != "surface") throw py::value_error("column: must be 'model' or 'surface'");
  // Checked before the loop below indexes the sequence by layer.
  if (py::len(layers) != kLayerCount) throw py::value_error("layers: expected nine flags");
  // The size counts bytes, so a non-ASCII character, which takes several bytes in UTF-8, is
  // refused as well.
  if (decimalSeparator.size() != 1) throw py::value_error("decimal_separator: must be one character");
  if (threads < 0 || threads > kMaxRunThreads)
    throw py::value_error(fmt::format("threads: must be 0 (all cores) to {}", kMaxRunThreads));
  request.options.densityType = type == "crust" ? DensityType::Crust : DensityType::Topo;
  request.options.upperBoundary =
      upper == "water" ? UpperBoundary::BottomWater : UpperBoundary::ElevationGrid;
  request.options.column = column == "surface" ? ColumnTop::Surface : ColumnTop::Model;
  for (int k = 0; k < kLayerCount; ++k) request.options.include[k] = layers[k].cast<bool>();
  if (py::isinstance<py::str>(boundaries)) request.boundariesPath = boundaries.cast<std::string>();
  if (py::isinstance<py::str>(densities)) request.densitiesPath = densities.cast<std::string>();
  if (py::isinstance<py::str>(grid)) request.gridPath = grid.cast<std::string>();
  request.outputPath = output;
  request.decimalSeparator = decimalSeparator.front();
  request.decimalSeparatorOrigin = "the decimal_separator argument";
  request.threads = threads;
  return request;
}

// Runs on a worker thread while this thread, without the GIL, looks for signals; a signal's
// exception (KeyboardInterrupt) cancels the run and is raised after it.
class SignalAwareRun {
 public:
  // Keeps references only, so all four arguments must outlive Execute. cancel must be the flag
  // that callbacks.cancel points to, or a signal would set a flag the run does not look at.
  SignalAwareRun(const RunRequest& request, const MemoryInputs& inputs, RunCallbacks& callbacks,
                 std::atomic<bool>& cancel)
      : request_(request), inputs_(inputs), callbacks_(callbacks), cancel_(cancel) {}

  // Call once, with the GIL held: the report is moved out and finished_ is not reset.
  RunReport Execute() {
    {
      // The progress callback takes the GIL on the worker; if this thread kept it while waiting,
      // the two would block each other for good. The scope ends after the join, so exceptions
      // below are thrown with the GIL held again.
      py::gil_scoped_release release;
      std::thread worker([this] { Work(); });
      std::unique_lock lock(mutex_);
      // wait_for returns the predicate's value: false after a poll interval without an end, which
      // leads to a look for signals, and true at once if the worker finished before the wait
      // began.
      while (!done_.wait_for(lock, kSignalPoll, [this] { return finished_; })) {
        // Python signal handlers may run for any length of time; without the lock held, the worker
        // can still set finished_ meanwhile.
        lock.unlock();
        CheckSignals();
        lock.lock();
      }
      lock.unlock();
      // report_ and failure_ are written by the worker without the lock; the join makes them safe
      // to read here.
      worker.join();
    }
    // An error of the run itself takes precedence over the signal's exception.
    if (failure_) std::rethrow_exception(failure_);
    if (interrupt_) throw *interrupt_;
    return std::move(report_);
  }

 private:
  // Catches everything, because an exception leaving a thread's function would terminate the
  // process.
  void Work() {
    try {
      report_ = RunDensityInMemory(request_, inputs_, callbacks_);
    } catch (...) {
      failure_ = std::current_exception();
    }
    {
      // Set under the mutex, so the change cannot slip in between the waiter's test and its sleep
      // and lose the notification.
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
  }

  // Keeps the first exception only; later polls return at once. Python runs signal handlers on its
  // main thread alone, so a call from another Python thread finds nothing here.
  void CheckSignals() {
    if (interrupt_) return;
    py::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() != 0) {
      interrupt_.emplace();  // takes the pending exception
      // Only asks the run to stop; Execute goes on waiting until the worker has ended.
      cancel_.store(true);
    }
  }

  const RunRequest& request_;
  const MemoryInputs& inputs_;
  RunCallbacks& callbacks_;
  std::atomic<bool>& cancel_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  RunReport report_;
  std::exception_ptr failure_;
  std::optional<py::error_already_set> interrupt_;
};

}  // namespace

py::dict Run(const py::object& boundaries, const py::object& densities, const py::object& grid,
             const std::string& type, const std::string& upper, const py::sequence& layers,
             const std::string& decimalSeparator, int threads, const py::object& progress,
             const std::string& output, const py::object& cellSize, const std::string& column,
             const std::string& region) {
  RunRequest request = BuildRequest(boundaries, densities, grid, type, upper, layers, decimalSeparator,
                                    threads, output, cellSize, column);
  // Empty: every cell.
  if (!region.empty()) {
    const ParsedRegion parsed = ParseRegion(region);
    if (!parsed.region) throw py::value_error(fmt::format("region: {}: {}", region, parsed.why));
    if (parsed.region->kind == RegionKind::Grid && upper != "grid")
      throw py::value_error("region: 'grid' needs the elevation grid as the upper boundary (upper='grid')");
    request.region = *parsed.region;
  }
  const bool recordFiles = py::isinstance<py::str>(boundaries) && py::isinstance<py::str>(densities);
  // Reached with exactly one of the two being a path; two paths or two non-paths pass.
  if (!recordFiles && (py::isinstance<py::str>(boundaries) || py::isinstance<py::str>(densities))) {
    throw py::type_error("densities: boundaries and densities must both be paths or both be arrays");
  }
  // MemoryInputs below holds pointers into these two objects, so they live here until the run is
  // over.
  std::optional<RecordArrays> records;
  if (!recordFiles) records.emplace(boundaries, densities);
  std::optional<GridArguments> gridArrays;
  if (py::isinstance<py::tuple>(grid)) {
    const auto parts = grid.cast<py::tuple>();
    if (parts.size() != 3) throw py::value_error("grid: expected a path or a tuple (values, x, y)");
    gridArrays.emplace(parts[0], parts[1], parts[2]);
  } else if (!grid.is_none() && !py::isinstance<py::str>(grid)) {
    throw py::type_error("grid: expected a path or a tuple (values, x, y)");
  }
  MemoryInputs inputs;
  if (records) inputs.records = &records->Rows();
  if (gridArrays) inputs.grid = &gridArrays->Arrays();

  // Must come before CellColumns copies the options, and after the inputs are set, since the
  // centres may have to be read from them.
  ChooseRunCells(request, inputs, CellChoiceRequest{cellSize.is_none(), false}, {});

  std::atomic<bool> cancel{false};
  std::mutex messagesMutex;
  std::vector<std::string> messages;
  if (const std::string why = ColumnChoiceWithoutEffect(request.options); !why.empty())
    messages.push_back(fmt::format("column='{}' has no effect with upper='{}' ({})", column, upper, why));
  CellColumns cells(request.options);
  std::optional<py::error_already_set> progressError;
  // Below any fraction, so that a first report of 0.0 still gets through.
  double reported = -1.0;
  RunCallbacks callbacks;
  callbacks.cancel = &cancel;
  callbacks.messages = [&](std::string_view text) {
    std::lock_guard lock(messagesMutex);
    messages.emplace_back(text);
  };
  callbacks.cellPairWritten = [&cells](const CellPair& pair, const CellResult& c) { cells.Add(pair, c); };
  if (!progress.is_none()) {
    // The fraction of the whole run done (with a grid, nearly all of it its pass), increasing; a
    // callback that raises cancels the run.
    const bool withGrid = request.options.upperBoundary == UpperBoundary::ElevationGrid;
    callbacks.progress = [&, withGrid](RunPhase phase, double phaseFraction) {
      const double fraction = RunFraction(phase, phaseFraction, withGrid);
      // Drops repeats and steps back, and everything after a failed callback, before paying for
      // the GIL.
      if (fraction <= reported || progressError) return;
      reported = fraction;
      py::gil_scoped_acquire acquire;
      try {
        progress(fraction);
      } catch (py::error_already_set& e) {
        // Kept rather than thrown through the engine; Run raises it after the worker has been
        // joined.
        progressError.emplace(std::move(e));
        cancel.store(true);
      }
    };
  }

  // Blocks until the worker has ended, so the locals captured by the callbacks can be read below
  // without locks.
  const RunReport report = SignalAwareRun(request, inputs, callbacks, cancel).Execute();
  if (progressError) throw *progressError;

  py::dict out;
  out["outcome"] = OutcomeName(report.outcome);
  out["message"] = report.endMessage;
  out["messages"] = messages;
  AddSummary(out, report, request.options);
  out["lon"] = ToArray(cells.lon);
  out["lat"] = ToArray(cells.lat);
  out["bottom_of_water"] = ToArray(cells.bottomOfWater);
  out["density"] = ToArray(cells.density);
  out["volume"] = ToArray(cells.volume);
  out["mass"] = ToArray(cells.mass);
  out["load"] = ToArray(cells.load);
  out["layer_bounds"] = ToArray(cells.layerBounds, {kLayerCount, 2});
  out["layer_density"] = ToArray(cells.layerDensity, {kLayerCount});
  out["row"] = ToArray(cells.row);
  // The rows of the model: of the arrays given, or the line pairs read as cells.
  out["model_rows"] = records ? records->Rows().count : report.cellsRead;
  CellShapes shapes(request.options, std::move(cells.shapes));
  // Taken before shapes is moved into its Python object on the next line.
  out["layer_volume"] = shapes.LayerVolume();
  out["shapes"] = py::cast(std::move(shapes));
  return out;
}

}  // namespace crustdens::python
