// The messages a test's grid or run showed, in order, kept for the assertions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/MessageSink.h"

namespace crustdens::test {

struct MessageLog {
  std::vector<std::string> texts;
  MessageSink Sink() {
    return [this](std::string_view t) { texts.emplace_back(t); };
  }
};

}  // namespace crustdens::test
