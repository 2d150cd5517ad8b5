// html5lib's tokenizer tests through our tokenizer: the token streams compared, test by test.
// The suite is not in the repository: fetch github:html5lib/html5lib-tests and name its folder in
// QUORVEL_HTML5LIB_TESTS; without it the program says so and exits 77 (skipped).
//   html5lib_tokenizer_suite [-v]     prints the figures per file, and with -v every failure
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pages/html_tokenizer.h"
#include "platform/utf8.h"
#include "suite_files.h"

namespace {

using Json = nlohmann::json;
using qv::pages::TTokenizerState;

// The tokens as the suite writes them, adjacent characters joined.
class TCollector final : public qv::pages::THtmlTokenSink {
 public:
  // Tokens in order of arrival, each an array whose first element is its kind. main compares the
  // whole array with the expected one, so the number and order of the elements in a token count
  // too.
  Json Tokens = Json::array();

  bool WantsText() const override { return true; }
  void OnText(std::string_view text) override {
    // Joining here, as Joined does for the expected side, keeps the comparison from depending on
    // where a run of text was split between calls.
    if (!Tokens.empty() && Tokens.back()[0] == "Character") {
      Tokens.back()[1] = Tokens.back()[1].get<std::string>() + std::string(text);
    } else {
      Tokens.push_back({"Character", std::string(text)});
    }
  }
  void OnTag(const qv::pages::THtmlTag& tag) override {
    if (tag.EndTag) {
      Tokens.push_back({"EndTag", tag.Name});
      return;
    }
    Json attributes = Json::object();
    for (const auto& a : tag.Attributes) {
      // A flagged attribute is left out because the assignment would otherwise replace the value
      // already stored under its name.
      if (!a.Repeated) attributes[a.Name] = a.Value;
    }
    Json token = {"StartTag", tag.Name, attributes};
    // The fourth element exists only when the flag is set; a false here would make an ordinary
    // start tag unequal to a three-element expected one.
    if (tag.SelfClosing) token.push_back(true);
    Tokens.push_back(token);
  }
  void OnComment(std::string_view data) override {
    Tokens.push_back({"Comment", std::string(data)});
  }
  void OnDoctype(const qv::pages::THtmlDoctype& d) override {
    // An absent part becomes null, which stays distinct from a part that is present but empty.
    const auto or_null = [](const std::optional<std::string>& s) {
      return s ? Json(*s) : Json(nullptr);
    };
    Tokens.push_back(
        {"DOCTYPE", or_null(d.Name), or_null(d.PublicId), or_null(d.SystemId), !d.ForceQuirks});
  }
};

// "\uXXXX" escapes of a doubleEscaped test; false for a lone surrogate, which no UTF-8 page holds.
bool Unescape(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    // A backslash without a u and four more characters after it is copied as it stands. An escape
    // that ends the string still counts: in a string of six characters i + 5 is 5, the last index.
    if (in[i] != '\\' || i + 5 >= in.size() || in[i + 1] != 'u') {
      out += in[i];
      continue;
    }
    auto c = static_cast<uint32_t>(std::stoul(in.substr(i + 2, 4), nullptr, 16));
    i += 5;
    // i now stands on the last digit of the first escape, so a second one fills i + 1 to i + 6.
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 6 < in.size() && in.compare(i + 1, 2, "\\u") == 0) {
      const auto low = static_cast<uint32_t>(std::stoul(in.substr(i + 3, 4), nullptr, 16));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 6;
      }
    }
    // Reached with a surrogate value only when no valid pair was formed: a high half without its
    // low half, or a low half alone.
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    qv::AppendUtf8(out, c);
  }
  return true;
}

// Unescapes the strings at every depth, object keys included, and leaves numbers, booleans and
// nulls alone. After false, j may be partly rewritten, so the caller has to drop it.
bool UnescapeJson(Json& j) {
  if (j.is_string()) {
    std::string out;
    if (!Unescape(j.get<std::string>(), out)) return false;
    j = out;
  } else if (j.is_array()) {
    for (Json& e : j) {
      if (!UnescapeJson(e)) return false;
    }
  } else if (j.is_object()) {
    // Keys cannot be changed in place, so the object is built anew.
    Json copy = Json::object();
    for (auto& [k, v] : j.items()) {
      std::string key;
      if (!Unescape(k, key)) return false;
      Json value = v;
      if (!UnescapeJson(value)) return false;
      copy[key] = value;
    }
    j = copy;
  }
  return true;
}

// The suite's tokens with adjacent characters joined (a few tests split them).
Json Joined(const Json& tokens) {
  Json out = Json::array();
  for (const Json& t : tokens) {
    if (t[0] == "Character" && !out.empty() && out.back()[0] == "Character") {
      out.back()[1] = out.back()[1].get<std::string>() + t[1].get<std::string>();
    } else {
      out.push_back(t);
    }
  }
  return out;
}

// Names are matched exactly and others give nullopt, so a state that tests start in needs a line
// here.
std::optional<TTokenizerState> StateNamed(const std::string& name) {
  if (name == "Data state") return TTokenizerState::Data;
  if (name == "PLAINTEXT state") return TTokenizerState::Plaintext;
  if (name == "RCDATA state") return TTokenizerState::Rcdata;
  if (name == "RAWTEXT state") return TTokenizerState::Rawtext;
  if (name == "Script data state") return TTokenizerState::ScriptData;
  if (name == "CDATA section state") return TTokenizerState::CdataSection;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const bool verbose = argc > 1 && std::string(argv[1]) == "-v";
  const auto files = qv::test::Html5libFiles("tokenizer", ".test");
  if (!files) return 77;
  size_t passed = 0, failed = 0, skipped = 0;
  for (const auto& file : *files) {
    std::ifstream in(file);
    const Json suite = Json::parse(in);
    // xmlViolation.test holds the coercions of an XML-compatible tokenizer, not the standard's.
    if (!suite.contains("tests")) continue;
    const Json& tests = suite["tests"];
    size_t filePassed = 0, fileFailed = 0, fileSkipped = 0;
    for (Json test : tests) {
      const bool doubleEscaped = test.value("doubleEscaped", false);
      std::string input = test["input"];
      Json expected = test["output"];
      // The input is fetched from the test again because Unescape clears its output first; passing
      // input as both arguments would erase the text before it is read.
      if (doubleEscaped &&
          (!Unescape(test["input"].get<std::string>(), input) || !UnescapeJson(expected))) {
        // Counted once per test, while passed and failed count once per initial state.
        ++fileSkipped;
        continue;
      }
      expected = Joined(expected);
      const Json states =
          test.contains("initialStates") ? test["initialStates"] : Json::array({"Data state"});
      for (const Json& stateName : states) {
        // A view into input, not a copy: input must stay unchanged while the tokenizer runs.
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(input.data()),
                                             input.size());
        // Collector and tokenizer are new for each state, so no tokens or settings carry over from
        // the run before.
        TCollector collector;
        qv::pages::THtmlTokenizer tokenizer(bytes, collector);
        tokenizer.SetState(*StateNamed(stateName.get<std::string>()));
        if (test.contains("lastStartTag"))
          tokenizer.SetLastStartTag(test["lastStartTag"].get<std::string>());
        tokenizer.SetCdataAllowed(stateName == "CDATA section state");
        tokenizer.Run();
        // Objects compare by key and value, so the order of a tag's attributes does not matter.
        if (collector.Tokens == expected) {
          ++filePassed;
        } else {
          ++fileFailed;
          if (verbose) {
            // The input is printed as a JSON string, which escapes line ends and control
            // characters and keeps it on one line.
            std::cout << file.filename().string() << ": " << test["description"] << " ("
                      << stateName << ")\n  input:    " << Json(input).dump()
                      << "\n  expected: " << expected.dump()
                      << "\n  got:      " << collector.Tokens.dump() << "\n";
          }
        }
      }
    }
    std::cout << file.filename().string() << ": " << filePassed << " passed, " << fileFailed
              << " failed, " << fileSkipped << " skipped (lone surrogates)\n";
    passed += filePassed;
    failed += fileFailed;
    skipped += fileSkipped;
  }
  std::cout << "html5lib tokenizer tests: " << passed << " passed, " << failed << " failed, "
            << skipped << " skipped\n";
  // Skipped tests do not affect the exit code.
  return failed == 0 ? 0 : 1;
}
