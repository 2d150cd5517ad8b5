/*
 * Turns a finding into four output formats: a compiler-style line, a JSON object, a GitHub
 * workflow command and a SARIF result. The first three are returned at once, with no line break at
 * the end. The SARIF log gathers its results in one string, call by call, and wraps them with the
 * tool and its rules when the text is asked for. Both CI formats write the page's path through the
 * same helper.
 */
#include "pages/finding_lines.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "json/json_text.h"
#include "pages/picture_ref.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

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
  // A negative size means there is none to report, so its key is left out; 0 is still written.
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
    // Each character is read once, so the percent signs put in here are not escaped again: "50%"
    // and a line feed become "50%25%0A".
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

// The page's path as CI tools take it: relative to the current folder where it lies below it,
// else as given; with forward slashes on every system.
std::string PathForCi(const std::string& page) {
  const std::optional<std::string> relative =
      RelativePath(AbsolutePath(page), AbsolutePath(sys::CurrentFolder()));
  // "." is the current folder itself and ".." leads out of it; such pages keep the path they were
  // given.
  if (relative && *relative != "." && !relative->starts_with("..")) return *relative;
  return WithForwardSlashes(page);
}

}  // namespace

void TSarifLog::Add(const std::string& page, const TFinding& f) {
  // The note test comes first, so a fixable note stays a note. FindingGithub chooses in the same
  // order; change the two together.
  const char* level = IsNote(f.Kind) ? "note" : f.Fixable ? "error" : "warning";
  // The page as a URI reference: its path with forward slashes, characters outside URIs escaped;
  // a path from a drive ("C:/...") as a file: URL, which no reader takes for a scheme.
  const std::string path = PathForCi(page);
  const std::string uri = (PathRootLength(path) > 0 && !path.starts_with('/') ? "file:///" : "") +
                          FilePathToUrlPath(path);
  if (!results_.empty()) results_ += ",\n";
  // ruleIndex is the kind's enum value, while Text lists the rules in the order of
  // AllFindingKinds: the two orders must agree, or a result points at the wrong rule. A line or
  // column of 0 is raised to 1, since SARIF counts from 1.
  results_ += "        {\"ruleId\": " + json::JsonQuoted(FindingKindName(f.Kind)) +
              ", \"ruleIndex\": " + std::to_string(static_cast<int>(f.Kind)) + ", \"level\": \"" +
              level + "\", \"message\": {\"text\": " + json::JsonQuoted(f.Message) +
              "}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": " +
              json::JsonQuoted(uri) +
              "}, \"region\": {\"startLine\": " + std::to_string(std::max(f.Line, 1u)) +
              ", \"startColumn\": " + std::to_string(std::max(f.Column, 1u)) + "}}}]}";
}

std::string TSarifLog::Text(const std::string& version) const {
  std::string rules;
  for (const TFindingKind kind : AllFindingKinds()) {
    if (!rules.empty()) rules += ",\n";
    rules +=
        "            {\"id\": " + json::JsonQuoted(FindingKindName(kind)) +
        ", \"shortDescription\": {\"text\": " + json::JsonQuoted(FindingKindDescription(kind)) +
        "}}";
  }
  return "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
         "  \"version\": \"2.1.0\",\n  \"runs\": [{\n    \"tool\": {\"driver\": {"
         "\"name\": \"quorvel-pages\", \"version\": " +
         json::JsonQuoted(version) + ", \"rules\": [\n" + rules +
         "\n    ]}},\n    \"results\": [\n" + results_ + "\n    ]\n  }]\n}\n";
}

std::string FindingGithub(const std::string& page, const TFinding& f) {
  const char* level = IsNote(f.Kind) ? "notice" : f.Fixable ? "error" : "warning";
  // Path and title are properties, where a bare comma or colon could end the value early; the
  // message after the last "::" keeps both.
  return std::string("::") + level + " file=" + Escaped(PathForCi(page), true) +
         ",line=" + std::to_string(f.Line) + ",col=" + std::to_string(f.Column) +
         ",title=" + Escaped(FindingKindName(f.Kind), true) + "::" + Escaped(f.Message, false);
}

}  // namespace qv::pages
