// The page tool's CSS reading held to the public css-parsing-tests (github.com/SimonSapin/
// css-parsing-tests), where a fetched copy is named by QUORVEL_CSS_PARSING_TESTS: An+B.json
// (A and B), one_declaration.json and declaration_list.json (each declaration's name and
// !important, and which inputs are no declaration). Values are not compared: the reader keeps
// them as text. Exit 0 when every case agrees, 1 when one does not, 77 without a copy.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "pages/css_selector.h"
#include "pages/css_syntax.h"
#include "platform/ascii.h"

namespace {

using nlohmann::json;

std::optional<json> Load(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// (name, important) of every declaration the expected list holds.
std::string Expected(const json& items) {
  std::string out;
  for (const json& item : items) {
    if (item.is_array() && item[0] == "declaration") {
      out += qv::AsciiLowered(item[1].get<std::string>()) + (item[3].get<bool>() ? "!" : "") + ";";
    }
  }
  return out;
}

std::string Ours(const std::vector<qv::pages::TCssDeclaration>& declarations) {
  std::string out;
  for (const auto& d : declarations) out += d.Property + (d.Important ? "!" : "") + ";";
  return out;
}

// Inputs where today's CSS Syntax, with CSS Nesting (as Chromium reads it), parts from the
// suite, which predates nesting: a {}-block in a declaration list begins a nested rule.
bool ReadAsNesting(const std::string& input) {
  return input == "foo: 9000 @bar{ !important" ||
         input == "@ media screen { div{;}} a:b;; @media print{div{";
}

}  // namespace

int main() {
  const char* root = std::getenv("QUORVEL_CSS_PARSING_TESTS");
  if (root == nullptr) {
    std::puts("QUORVEL_CSS_PARSING_TESTS names no css-parsing-tests folder: skipped");
    return 77;
  }
  const std::filesystem::path folder(root);
  int passed = 0, failed = 0, nesting = 0;
  const auto check = [&](bool ok, const std::string& what) {
    if (!ok && ReadAsNesting(json::parse(what.substr(what.find('"'))).get<std::string>())) {
      ++nesting;
      std::printf("differs as CSS Nesting reads it: %s\n", what.c_str());
    } else if (ok) {
      ++passed;
    } else {
      ++failed;
      std::printf("FAILED %s\n", what.c_str());
    }
  };
  if (const auto cases = Load(folder / "An+B.json")) {
    for (size_t i = 0; i + 1 < cases->size(); i += 2) {
      const std::string input = (*cases)[i].get<std::string>();
      const json& expected = (*cases)[i + 1];
      const auto ab = qv::pages::ParseAnPlusB(input);
      const bool ok = expected.is_null() ? !ab
                                         : ab && ab->first == expected[0].get<int>() &&
                                               ab->second == expected[1].get<int>();
      check(ok, "An+B " + json(input).dump());
    }
  }
  if (const auto cases = Load(folder / "one_declaration.json")) {
    for (size_t i = 0; i + 1 < cases->size(); i += 2) {
      const std::string input = (*cases)[i].get<std::string>();
      const json& expected = (*cases)[i + 1];
      const auto ours = qv::pages::ParseDeclarations(input, {});
      // One declaration reads to the end of the input: our list's first is it.
      const std::string first = ours.empty() ? "" : Ours({ours.front()});
      check(first == Expected(json::array({expected})), "one declaration " + json(input).dump());
    }
  }
  if (const auto cases = Load(folder / "declaration_list.json")) {
    for (size_t i = 0; i + 1 < cases->size(); i += 2) {
      const std::string input = (*cases)[i].get<std::string>();
      check(Ours(qv::pages::ParseDeclarations(input, {})) == Expected((*cases)[i + 1]),
            "declaration list " + json(input).dump());
    }
  }
  std::printf("css-parsing-tests: %d passed, %d failed, %d read as CSS Nesting reads them\n",
              passed, failed, nesting);
  return failed == 0 ? 0 : 1;
}
