// The one way the core tells the user something: a callable that receives the exact text.
// The window shows it in a modal box, the command line prints it, tests record it.
#pragma once

#include <functional>
#include <string_view>

namespace crustdens {

using MessageSink = std::function<void(std::string_view)>;

// Calls the sink when there is one; a core operation never requires a listener.
inline void Notify(const MessageSink& sink, std::string_view text) {
  if (sink) sink(text);
}

}  // namespace crustdens
