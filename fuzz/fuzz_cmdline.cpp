// The command-line splitter on arbitrary text.
#include <cstdlib>
#include <string_view>

#include "platform/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> words = qv::SplitCommandLine(text);
  size_t total = 0;
  for (const std::string& word : words) {
    // Quotation marks only group, a NUL ends the text, and an empty word would end the list.
    if (word.empty() || word.find('"') != std::string::npos || word.find('\0') != std::string::npos)
      std::abort();
    total += word.size();
  }
  if (total > size) std::abort();
  const qv::TCommandLine line = qv::TCommandLine::FromText("/opt/q/quorvel", text);
  const int expected = words.empty() ? 0 : static_cast<int>(words.size()) - 1;
  if (line.ParamCount() != expected) std::abort();
  if (line.ParamStr(expected + 1) != "" || line.ParamStr(-1) != "") std::abort();
  return 0;
}
