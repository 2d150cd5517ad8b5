// The plain XML reader against expat: wherever the plain reader gives a root, expat must find the
// document well-formed and give the same root; and the plain documents SVG files are made of must
// not fall through to expat.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/web_pictures.h"
#include "web/xml_root.h"

namespace qv::test {
namespace {

using web::TXmlRoot;

// Renders a root as one line, so that a failed comparison shows the whole of it: a root svg with
// width 1 becomes "svg { width=[1] }". Attributes appear in the order the root holds them, so
// comparing two such texts compares that order too.
std::string Describe(const TXmlRoot& root) {
  std::string text = root.Name + " {";
  for (const auto& [name, value] : root.Attributes) text += " " + name + "=[" + value + "]";
  return text + " }";
}

// Empty when the plain reader agrees with expat on the document.
std::string Disagreement(std::string_view document) {
  const std::optional<TXmlRoot> plain = web::ReadPlainXmlRoot(Bytes(document));
  // A document the plain reader declines also counts as agreement, whatever expat makes of it. A
  // test that needs the plain reader to answer has to check that separately.
  if (!plain) return {};
  const web::TXmlReading expat = web::ReadXmlRootWithExpat(Bytes(document));
  // The plain reader may decline a well-formed document, but it may not accept one that expat
  // rejects.
  if (!expat.Root) {
    return "plain reads " + Describe(*plain) + ", expat finds a fault on line " +
           std::to_string(expat.ErrorLine);
  }
  if (*expat.Root != *plain)
    return "plain reads " + Describe(*plain) + ", expat " + Describe(*expat.Root);
  return {};
}

// Names in a namespace are expected as the URI, the byte 0x01, then the local name. XML 1.0 allows
// that byte in no document, so it cannot be confused with a part of either.
constexpr std::string_view kSvgNs = "http://www.w3.org/2000/svg\x01";

TEST(PlainXml, ReadsPlainDocumentsAsExpatDoes) {
  struct TCase {
    std::string_view Name;
    std::string_view Document;
    // The expected root has its prefixes resolved and its xmlns declarations left out of the
    // attributes. Without a namespace the name stands bare, as in "svg".
    TXmlRoot Root;
  };
  const std::string svg = std::string(kSvgNs) + "svg";
  const std::string xlink = "http://www.w3.org/1999/xlink\x01";
  // In the case with references, a tab written as &#9; stays a tab, while a literal tab, CR LF, CR
  // or LF each become one space, so CR LF gives one space and not two. In the prefixed case the
  // inner element binds s anew, which must not change the root's name.
  const std::vector<TCase> cases = {
      {"a drawing",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" viewBox="0 0 1 2"><circle r="1"/></svg>)",
       {svg, {{"width", "10"}, {"viewBox", "0 0 1 2"}}}},
      {"declaration, comments, instructions, a BOM",
       "\xEF\xBB\xBF<?xml version='1.0' encoding=\"utf-8\" standalone='no' ?>\n<!-- a -->"
       "<?xml-stylesheet href=\"s.css\"?>\r\n<svg xmlns='http://www.w3.org/2000/svg'><!---->"
       "<?pi?></svg><!-- after -->\n<?after x?> ",
       {svg, {}}},
      {"a prefixed root and prefixed attributes",
       "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" xmlns:x=\"http://www.w3.org/1999/xlink\" "
       "x:href=\"#a\" width=\"7\"><s:g xmlns:s=\"urn:other\"/></s:svg>",
       {svg, {{xlink + "href", "#a"}, {"width", "7"}}}},
      {"references and line breaks in values",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" style=\"a&amp;b&lt;&gt;&quot;&apos;&#65;&#x3bb;"
       "&#9;|\t|\r\n|\r|\n|\" height=\"&#x31;0\">text &amp; &#x10FFFF; ] ]> <![CDATA[<&]]></svg>",
       {svg, {{"style", "a&b<>\"'A\xCE\xBB\t| | | | |"}, {"height", "10"}}}},
      {"UTF-8 in text, values and comments",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" title=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">"
       "\xC2\x80\xEF\xBF\xBD<!-- \xE4\xB8\xAD --></svg>",
       {svg, {{"title", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}}}},
      {"no namespace, default namespace undone",
       "<svg width=\"1\"><g xmlns=\"\"/></svg>",
       {"svg", {{"width", "1"}}}},
      {"a document type without an internal subset, xml:space",
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
       "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'>\n<svg "
       "xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"preserve\"/>",
       {svg, {{"http://www.w3.org/XML/1998/namespace\x01space", "preserve"}}}},
      {"a document type by its system literal or its name",
       "<!-- c --><!DOCTYPE svg SYSTEM \"svg.dtd\" ><svg/>",
       {"svg", {}}},
      {"end tags with space, deep nesting",
       "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><g ><g></g ></g\n></g></svg >",
       {svg, {}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::optional<TXmlRoot> plain = web::ReadPlainXmlRoot(Bytes(c.Document));
    // An assertion, because the next line dereferences the result. It also keeps the comparison
    // with expat from passing merely because the plain reader declined.
    ASSERT_TRUE(plain.has_value()) << "left to expat";
    // Checked against the written expectation as well as against expat, so a mistake that both
    // readers share still shows.
    EXPECT_EQ(Describe(*plain), Describe(c.Root));
    EXPECT_EQ(Disagreement(c.Document), "");
  }
}

// Only the plain reader runs here, and it has to return nothing. For example, &#00000065; is a
// well-formed reference to "A" and is still declined, while p:a and q:a with both prefixes bound
// to "u" are one attribute given twice, which is a namespace error.
TEST(PlainXml, LeavesToExpatWhatItDoesNotTake) {
  // Some well-formed, some not: none is the plain reader's to answer.
  const std::vector<std::string_view> documents = {
      "<!DOCTYPE svg [<!ENTITY w \"1\">]><svg/>",
      "<!DOCTYPE svg []><svg/>",
      "<!DOCTYPE svg><!DOCTYPE svg><svg/>",
      "<!DOCTYPE s:svg><svg/>",
      "<!DOCTYPE svg PUBLIC \"{\" \"x\"><svg/>",
      "<svg><!DOCTYPE svg></svg>",
      "<?xml version=\"1.1\"?><svg/>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg/>",
      "<svg>&nbsp;</svg>",
      "<svg a=\"&#0;\"/>",
      "<svg a=\"&#xD800;\"/>",
      "<svg>&#00000065;</svg>",
      "<svg\xC3\x97/>",
      "<xml:svg/>",
      "<svg xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>",
      "<svg xmlns:p=\"\"/>",
      "<svg xmlns=\"&#97;\"/>",
      "<p:svg/>",
      "<svg p:a=\"1\"/>",
      "<svg xmlns:p=\"u\" xmlns:q=\"u\" p:a=\"1\" q:a=\"2\"/>",
      "<svg a=\"1\" a=\"2\"/>",
      "<svg a=\"1\"b=\"2\"/>",
      "<svg a='<'/>",
      "<svg></g>",
      "<svg>",
      "<svg/><svg/>",
      "<svg/>text",
      "text<svg/>",
      "",
      "<svg>]]></svg>",
      "<svg><!-- -- --></svg>",
      "<svg><!-- ---></svg>",
      "<svg><?xml x?></svg>",
      "<svg>\x01</svg>",
      "<svg>\xEF\xBF\xBE</svg>",
      "<svg>\xC0\x80</svg>",
      "<svg>\xED\xA0\x80</svg>",
      "\xFF\xFE<\0s\0v\0g\0/\0>\0",
  };
  for (const std::string_view document : documents) {
    SCOPED_TRACE(document);
    EXPECT_FALSE(web::ReadPlainXmlRoot(Bytes(document)).has_value());
  }
}

// Every document one edit away from a few plain ones: a byte removed, or one of the bytes XML
// gives a meaning to put in, at every place.
TEST(PlainXml, AgreesWithExpatOneEditAway) {
  const std::vector<std::string_view> seeds = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "xmlns:x=\"http://www.w3.org/1999/xlink\" width=\"1&amp;2\" x:href='#a'><!-- c --><g>t"
      "</g><![CDATA[d]]><?p i?></svg>",
      "<a:b xmlns:a=\"u\" a:c=\"&#x41;\r\n\" d=\"\xC3\xA9\"><c xmlns=\"v\"/>&lt;</a:b>\n",
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"s.dtd\"><svg xml:space='a'/>",
  };
  // 24 bytes, put in one at a time. 0xC3 alone is a UTF-8 lead byte without its continuation, 0xA9
  // and 0xBF are continuations without a lead, and 0x01 is a character XML 1.0 forbids.
  constexpr std::string_view kInserted = "<>&;:\"'=/?!-[]#x \t\r\n\xC3\xA9\x01\xBF";
  for (const std::string_view seed : seeds) {
    // A seed the plain reader declined would make the test nearly empty, since its edits would
    // mostly be declined too and so count as agreement.
    ASSERT_TRUE(web::ReadPlainXmlRoot(Bytes(seed)).has_value()) << seed;
    // Runs one place past the last byte, so that insertion at the very end is tried too. A seed of
    // n bytes gives n removals and 24(n + 1) insertions.
    for (size_t at = 0; at <= seed.size(); ++at) {
      std::vector<std::string> edits;
      // At the end there is no byte to remove, and substr(at + 1) would throw std::out_of_range.
      if (at < seed.size())
        edits.push_back(std::string(seed.substr(0, at)) + std::string(seed.substr(at + 1)));
      for (const char c : kInserted)
        edits.push_back(std::string(seed.substr(0, at)) + c + std::string(seed.substr(at)));
      for (const std::string& edit : edits) {
        const std::string disagreement = Disagreement(edit);
        // Stops the whole test at the first disagreement and prints the edited document that
        // caused it.
        ASSERT_EQ(disagreement, "") << "document: " << edit;
      }
    }
  }
}

}  // namespace
}  // namespace qv::test
