#include "pages/finding_lines.h"

#include "json/json_text.h"

namespace qv::pages {

std::string FindingText(const std::string& page, const TFinding& f) {
  return page + ":" + std::to_string(f.Line) + ":" + std::to_string(f.Column) + ": " + f.Message;
}

std::string FindingJson(const std::string& page, const TFinding& f) {
  std::string line =
      "{\"file\": " + json::JsonQuoted(page) + ", \"line\": " + std::to_string(f.Line) +
      ", \"column\": " + std::to_string(f.Column) +
      ", \"element\": " + json::JsonQuoted(f.Element) + ", \"url\": " + json::JsonQuoted(f.Url) +
      ", \"kind\": " + json::JsonQuoted(FindingKindName(f.Kind)) +
      ", \"message\": " + json::JsonQuoted(f.Message) +
      ", \"fixable\": " + (f.Fixable ? "true" : "false");
  if (f.Width >= 0) line += ", \"width\": " + std::to_string(f.Width);
  if (f.Height >= 0) line += ", \"height\": " + std::to_string(f.Height);
  if (IsNote(f.Kind)) line += ", \"note\": true";
  return line + "}";
}

namespace {

// The workflow syntax's escapes: %, CR and LF in a message; also : and , in a property.
std::string Escaped(std::string_view text, bool property) {
  std::string out;
  for (const char c : text) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else if (property && c == ':') {
      out += "%3A";
    } else if (property && c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string FindingGithub(const std::string& page, const TFinding& f) {
  const char* level = IsNote(f.Kind) ? "notice" : f.Fixable ? "error" : "warning";
  return std::string("::") + level + " file=" + Escaped(page, true) +
         ",line=" + std::to_string(f.Line) + ",col=" + std::to_string(f.Column) +
         ",title=" + Escaped(FindingKindName(f.Kind), true) + "::" + Escaped(f.Message, false);
}

}  // namespace qv::pages
