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
  return line + "}";
}

}  // namespace qv::pages
