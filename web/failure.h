#pragma once

// How the browser sizes and the page tool fail: a failure is a value, a code that names the rule
// or the step that failed and a text for people, never an exception (those of the layers below,
// the platform's streams and the GIF reader, are caught where these layers call them). Callers
// decide by the code; the text is only shown.
#include <string>

namespace qv::web {

template <typename TCode>
struct TFailure {
  TCode Code{};  // TCode{} (each code list's None): nothing failed
  std::string Text;

  explicit operator bool() const { return Code != TCode{}; }
};

}  // namespace qv::web
