#include "platform/cmdline.h"

namespace qv {
namespace {

bool IsSeparator(unsigned char c) {
  return c >= 1 && c <= 32;
}
bool Ends(std::string_view text, size_t i) {
  return i >= text.size() || text[i] == '\0';
}

// Reads one word starting at pos and moves pos behind it. An empty word means the text is over.
std::string NextWord(std::string_view text, size_t& pos) {
  for (;;) {
    while (!Ends(text, pos) && IsSeparator(static_cast<unsigned char>(text[pos]))) ++pos;
    // A pair of quotation marks where a word would begin is skipped: an empty quoted word does
    // not count.
    if (!Ends(text, pos + 1) && text[pos] == '"' && text[pos + 1] == '"') {
      pos += 2;
    } else {
      break;
    }
  }
  std::string word;
  while (!Ends(text, pos) && !IsSeparator(static_cast<unsigned char>(text[pos]))) {
    if (text[pos] == '"') {
      ++pos;
      while (!Ends(text, pos) && text[pos] != '"') word += text[pos++];
      if (!Ends(text, pos)) ++pos;  // the closing quotation mark
    } else {
      word += text[pos++];
    }
  }
  return word;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> words;
  size_t pos = 0;
  for (;;) {
    std::string word = NextWord(commandLine, pos);
    if (word.empty()) break;
    words.push_back(std::move(word));
  }
  return words;
}

TCommandLine TCommandLine::FromText(std::string programPath, std::string_view commandLine) {
  std::vector<std::string> words = SplitCommandLine(commandLine);
  if (!words.empty()) words.erase(words.begin());
  return TCommandLine(std::move(programPath), std::move(words));
}

TCommandLine TCommandLine::FromArgv(std::string programPath, int argc, const char* const* argv) {
  std::vector<std::string> parameters;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && argv[i][0] != '\0') parameters.emplace_back(argv[i]);
  }
  return TCommandLine(std::move(programPath), std::move(parameters));
}

const std::string& TCommandLine::ParamStr(int index) const {
  static const std::string empty;
  if (index == 0) return programPath_;
  if (index < 0 || index > ParamCount()) return empty;
  return parameters_[static_cast<size_t>(index - 1)];
}

}  // namespace qv
