// One density run on a worker thread, so that the window stays responsive. The run's messages
// are handed to the user-interface thread one at a time and the worker waits until each has
// been dismissed; progress arrives as queued signals; the end arrives as finished().
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "density/RunEngine.h"

namespace crustdens::app {

using RunEngineFunction = std::function<RunReport(const RunRequest&, const RunCallbacks&)>;

class RunSession : public QObject {
  Q_OBJECT

 public:
  explicit RunSession(QObject* parent = nullptr);
  // Cancels a run still in progress and waits for its thread.
  ~RunSession() override;
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  // Starts engine(request) on a new thread; only when no run is in progress.
  bool start(RunEngineFunction engine, RunRequest request);
  // Asks the run to stop; it ends at its next check with RunOutcome::Cancelled. Messages that
  // have not been shown yet are dropped.
  void cancel();
  bool running() const { return worker_.joinable(); }
  bool cancelRequested() const { return cancel_.load(); }

 signals:
  // Emitted on the user-interface thread; the worker waits until the connected slot returns.
  void messageRequested(const QString& text);
  // Per mille of the whole run done (RunFraction): with a grid, nearly all of it its pass.
  void progressChanged(int perMille);
  // The run threw (only allocation failures are expected): the exception's text.
  void failed(const QString& text);
  // The run has ended and its thread is gone.
  void finished(const crustdens::RunReport& report);

 private:
  void work(const RunEngineFunction& engine, const RunRequest& request);
  void deliverMessage(std::string_view text);                              // worker thread
  void deliverProgress(double runFraction);                                // worker thread
  void complete(const RunReport& report, std::optional<QString> failure);  // user-interface thread

  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::atomic<int> lastProgress_{-2};
  std::mutex mutex_;
  std::condition_variable answered_;
  std::uint64_t messagesAsked_ = 0;     // guarded by mutex_
  std::uint64_t messagesAnswered_ = 0;  // guarded by mutex_
};

}  // namespace crustdens::app
