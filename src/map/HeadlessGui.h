// Text on a QImage needs a QGuiApplication (Qt's font database lives there; without one the
// first QFont aborts the process). A program without a window (the command line, the map tool,
// the tests) keeps one of these alive while it renders maps: it creates a QGuiApplication on
// the "offscreen" platform, which needs no display, unless a QGuiApplication exists already.
#pragma once

#include <memory>

class QGuiApplication;

namespace crustdens {

class HeadlessGui {
 public:
  HeadlessGui();
  ~HeadlessGui();
  HeadlessGui(const HeadlessGui&) = delete;
  HeadlessGui& operator=(const HeadlessGui&) = delete;

  // False when the process already has a plain QCoreApplication: maps cannot be drawn then.
  bool ready() const;

 private:
  int argc_ = 3;
  char* argv_[4];
  std::unique_ptr<QGuiApplication> app_;
};

}  // namespace crustdens
