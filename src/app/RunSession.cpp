// The worker side of a run. Messages use a queued call plus a condition variable rather than a
// blocking queued connection, so that a cancel (for instance from the destructor, which runs on
// the user-interface thread) always releases a worker that waits for a message box.
#include "app/RunSession.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace crustdens::app {

RunSession::RunSession(QObject* parent) : QObject(parent) {}

RunSession::~RunSession() {
  if (worker_.joinable()) {
    cancel();
    worker_.join();
  }
}

bool RunSession::start(RunEngineFunction engine, RunRequest request) {
  if (worker_.joinable()) return false;
  cancel_.store(false);
  lastProgress_.store(-2);
  worker_ = std::thread(&RunSession::work, this, std::move(engine), std::move(request));
  return true;
}

void RunSession::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancel_.store(true);
  }
  answered_.notify_all();
}

void RunSession::work(const RunEngineFunction& engine, const RunRequest& request) {
  RunCallbacks callbacks;
  callbacks.messages = [this](std::string_view text) { deliverMessage(text); };
  const bool withGrid = request.options.upperBoundary == UpperBoundary::ElevationGrid;
  callbacks.progress = [this, withGrid](RunPhase phase, double fraction) {
    deliverProgress(RunFraction(phase, fraction, withGrid));
  };
  callbacks.cancel = &cancel_;
  RunReport report;
  std::optional<QString> failure;
  try {
    report = engine(request, callbacks);
  } catch (const std::exception& e) {
    report = RunReport{};
    failure = QString::fromLocal8Bit(e.what());
  } catch (...) {
    report = RunReport{};
    failure = QString();
  }
  QMetaObject::invokeMethod(
      this,
      [this, report = std::move(report), failure = std::move(failure)]() mutable {
        complete(report, std::move(failure));
      },
      Qt::QueuedConnection);
}

void RunSession::deliverMessage(std::string_view text) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    if (cancel_.load()) return;
    ticket = ++messagesAsked_;
  }
  const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QMetaObject::invokeMethod(
      this,
      [this, ticket, shown] {
        if (!cancel_.load()) emit messageRequested(shown);
        {
          std::lock_guard lock(mutex_);
          messagesAnswered_ = ticket;
        }
        answered_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return messagesAnswered_ >= ticket || cancel_.load(); });
}

void RunSession::deliverProgress(double runFraction) {
  const int perMille = static_cast<int>(runFraction * 1000.0);
  // Only changes cross threads: a run reports far more often than a bar can show.
  if (lastProgress_.exchange(perMille) == perMille) return;
  QMetaObject::invokeMethod(
      this, [this, perMille] { emit progressChanged(perMille); }, Qt::QueuedConnection);
}

void RunSession::complete(const RunReport& report, std::optional<QString> failure) {
  if (worker_.joinable()) worker_.join();
  if (failure) emit failed(*failure);
  emit finished(report);
}

}  // namespace crustdens::app
