#include "json/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::json {
namespace {

// Program text (file names, messages) as JSON string literals: plain runs as they stand, the
// escapes JSON asks for, well-formed UTF-8 kept and every other byte taken as its code point.
TEST(JsonText, QuotesProgramText) {
  struct Case {
    const char* what;
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"empty", "", "\"\""},
      {"plain ASCII", "p00001.png", "\"p00001.png\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"controls, DEL as it stands", std::string("\t\n\x1F\x7F", 4),
       "\"\\u0009\\u000a\\u001f\x7F\""},
      {"a NUL inside", std::string("a\0b", 3), "\"a\\u0000b\""},
      {"UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      {"a lone byte above ASCII", "bild\xE9.bmp", "\"bild\xC3\xA9.bmp\""},
      {"a cut sequence, then an escape", "\xE2\x82\"", "\"\xC3\xA2\xC2\x82\\\"\""},
      {"escapes between runs of every kind",
       "\xFF"
       "a\\\xC3\xA9\x01",
       "\"\xC3\xBF"
       "a\\\\\xC3\xA9\\u0001\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonQuoted(c.text), c.quoted) << c.what;
    std::string appended = "{";
    AppendJsonQuoted(appended, c.text);
    EXPECT_EQ(appended, "{" + c.quoted) << c.what;
  }
  EXPECT_EQ(TextToUtf8("bild\xE9 caf\xC3\xA9"), "bild\xC3\xA9 caf\xC3\xA9");
}

}  // namespace
}  // namespace qv::json
