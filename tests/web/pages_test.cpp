// quorvel-pages check and fix on small pages: every byte outside the edits stays as it was, and
// the edits are the ones a browser's reading of the page calls for.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pages/layout_verify.h"
#include "pages/program.h"
#include "platform/system.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/web_pictures.h"
#include "web/pages_site.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A row passes when the fixed page equals Expected as a whole string, so a stray change in any
// byte fails it. Rows in which Page and Expected are the same text assert that the fix finds
// nothing to edit, for example in a comment, in a remote picture or in a size that is already
// within the tolerance.
TEST_F(PagesSite, FixWritesOnlyTheSizesInTheTagsOwnStyle) {
  struct TCase {
    // Shown in the trace of a failing row. The loop below also finds two rows by this text in
    // order to skip them, so a new name for the percent escape row or the ISO-2022-JP row has to
    // be changed there too.
    const char* Name;
    // Strings with a length of their own, because one row holds NUL bytes and is built with an
    // explicit byte count. That page has 44 bytes; the text ` width="3" height="2"` adds 21, so
    // its expected page has 65. When such a row is edited, both counts have to be worked out
    // again, or the constructor cuts the literal short or reads past it.
    std::string Page, Expected;
  };
  // A whole picture carried in the URL, so there is no file to look up. Its row expects 3 by 2,
  // the size that has to come from the bytes in the URL.
  const std::string png120 =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAEklEQVR4nGNoaGj4"
      "D8MMuDkAXqEQ+Ro1BdUAAAAASUVORK5CYII=";
  // Most computed sizes come from the 120 x 80 logo. Height 40 alone gives width 40 * 120 / 80 =
  // 60, and 60 x 60 becomes 60 x 40, as the width is kept. A difference below one pixel passes:
  // width 121 asks for height 80.67 and 80 is accepted, while 120 x 81 is one whole pixel off and
  // becomes 80. A 2x candidate counts at half its pixels, 60 x 40, and sizes="60px" gives width 60
  // and, by the ratio, height 40.
  const std::vector<TCase> cases = {
      {"double quotes", "<img src=\"img/logo.png\">",
       "<img src=\"img/logo.png\" width=\"120\" height=\"80\">"},
      {"single quotes, > inside a value", "<img alt='x > y' src='img/logo.png'>",
       "<img alt='x > y' src='img/logo.png' width='120' height='80'>"},
      {"upper case and unquoted", "<IMG SRC=img/logo.png>",
       "<IMG SRC=img/logo.png WIDTH=120 HEIGHT=80>"},
      {"over three lines", "<img\n  src=\"img/logo.png\"\n  alt=\"a\"\n>",
       "<img\n  src=\"img/logo.png\"\n  alt=\"a\" width=\"120\" height=\"80\"\n>"},
      {"self-closing kept", "<img src=\"img/logo.png\" />",
       "<img src=\"img/logo.png\" width=\"120\" height=\"80\" />"},
      {"the first of repeated names wins; new attributes go after the last",
       "<img src=\"img/a.png\" src=\"img/logo.png\" width=\"6\" width=\"99\">",
       "<img src=\"img/a.png\" src=\"img/logo.png\" width=\"6\" width=\"99\" height=\"4\">"},
      {"template attributes, quotes inside quotes",
       "<img src=\"img/a.png\" title=\"{% trans \"I pity the one\" %}\" alt=\"{% trans \"I pity "
       "the "
       "one\" %}\">",
       "<img src=\"img/a.png\" title=\"{% trans \"I pity the one\" %}\" alt=\"{% trans \"I pity "
       "the "
       "one\" %}\" width=\"3\" height=\"2\">"},
      {"<image> is read as <img>", "<image src=\"img/a.png\">",
       "<image src=\"img/a.png\" width=\"3\" height=\"2\">"},
      {"control characters, NUL and noncharacters stay, at their bytes",
       std::string("<p>\x1A\0\xEF\xBF\xBE\xC2\x85</p><img alt=\"\0\" src=\"img/a.png\">\x1A", 44),
       std::string("<p>\x1A\0\xEF\xBF\xBE\xC2\x85</p><img alt=\"\0\" src=\"img/a.png\" width=\"3\" "
                   "height=\"2\">\x1A",
                   65)},
      {"a picture in <select> is one; after <frameset> none is",
       "<select><img src=\"img/a.png\"></select>",
       "<select><img src=\"img/a.png\" width=\"3\" height=\"2\"></select>"},
      {"a <frameset> before the body's content takes the body's place",
       "<title>t</title><frameset><img src=\"img/a.png\"></frameset>",
       "<title>t</title><frameset><img src=\"img/a.png\"></frameset>"},
      {"a self-closing slash keeps its place", "<img src=\"img/a.png\"/>",
       "<img src=\"img/a.png\" width=\"3\" height=\"2\"/>"},
      {"a last attribute without its value takes the sizes in front of it",
       "<img src=\"img/a.png\" alt=>", "<img src=\"img/a.png\" width=\"3\" height=\"2\" alt=>"},
      {"one missing: by the ratio", "<img src=\"img/logo.png\" height=\"40\">",
       "<img src=\"img/logo.png\" height=\"40\" width=\"60\">"},
      {"distorted: the height by the width", "<img src=\"img/logo.png\" width='60' height='60'>",
       "<img src=\"img/logo.png\" width='60' height='40'>"},
      {"scaled with the ratio is right", "<img src=\"img/logo.png\" width=\"61\" height=\"40\">",
       "<img src=\"img/logo.png\" width=\"61\" height=\"40\">"},
      {"a width within a pixel of the ratio is right",
       "<img src=\"img/logo.png\" width=\"121\" height=\"80\">",
       "<img src=\"img/logo.png\" width=\"121\" height=\"80\">"},
      {"a height a whole pixel off is distorted",
       "<img src=\"img/logo.png\" width=\"120\" height=\"81\">",
       "<img src=\"img/logo.png\" width=\"120\" height=\"80\">"},
      {"a tag the file ends inside is no element", "<p>\n<img src=\"img/a.png\"",
       "<p>\n<img src=\"img/a.png\""},
      {"a source outside <picture> is no picture element",
       "<video><source srcset=\"img/a.png\"></video><div><source srcset=\"img/a.png\"></div>",
       "<video><source srcset=\"img/a.png\"></video><div><source srcset=\"img/a.png\"></div>"},
      {"not in comments, scripts, styles, textareas, titles, attribute values",
       "<title><img src=x></title><!-- <img src=\"img/logo.png\"> --><script>'<img "
       "src=\"img/logo.png\">'"
       "</script><style>/*<img src=a>*/</style><textarea><img src=\"img/logo.png\"></textarea>"
       "<p title='<img src=\"img/logo.png\">'>",
       "<title><img src=x></title><!-- <img src=\"img/logo.png\"> --><script>'<img "
       "src=\"img/logo.png\">'"
       "</script><style>/*<img src=a>*/</style><textarea><img src=\"img/logo.png\"></textarea>"
       "<p title='<img src=\"img/logo.png\">'>"},
      {"not in CDATA of foreign content; an <img> there breaks out of it",
       "<svg><![CDATA[<img src=\"img/logo.png\">]]><image href=\"img/a.png\"/><img "
       "src=\"img/a.png\"/></svg>",
       "<svg><![CDATA[<img src=\"img/logo.png\">]]><image href=\"img/a.png\"/><img "
       "src=\"img/a.png\" "
       "width=\"3\" height=\"2\"/></svg>"},
      {"an unquoted style before a self-closing slash", "<img alt=a src=\"img/a.png\"/>",
       "<img alt=a src=\"img/a.png\" width=3 height=2 />"},
      {"a slash that ends an unquoted value is no self-closing mark",
       "<img src=\"img/a.png\" alt=a/>", "<img src=\"img/a.png\" alt=a/ width=\"3\" height=\"2\">"},
      {"template and noscript count",
       "<template><img src=\"img/a.png\"></template><noscript><img src=\"img/a.png\"></noscript>",
       "<template><img src=\"img/a.png\" width=\"3\" height=\"2\"></template>"
       "<noscript><img src=\"img/a.png\" width=\"3\" height=\"2\"></noscript>"},
      {"CR LF lines and a byte-order mark stay",
       "\xEF\xBB\xBF<p>\r\n<img src=\"img/a.png\">\r\n</p>\r\n",
       "\xEF\xBB\xBF<p>\r\n<img src=\"img/a.png\" width=\"3\" height=\"2\">\r\n</p>\r\n"},
      // A URL's characters are requested in UTF-8, whatever the page's encoding (Chromium probe).
      {"a page in windows-1252 (no UTF-8): its \"b\xE4r.png\" is b\xC3\xA4r.png",
       "<p>Gr\xFC\xDF"
       "e</p><img alt=\"\xE4\" src=\"img/b\xE4r.png\">",
       "<p>Gr\xFC\xDF"
       "e</p><img alt=\"\xE4\" src=\"img/b\xE4r.png\" width=\"12\" height=\"6\">"},
      {"a page labelled iso-8859-1",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\"><img "
       "src=\"img/b\xE4r.png\">",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\"><img "
       "src=\"img/b\xE4r.png\" width=\"12\" height=\"6\">"},
      {"a reference beside windows-1252 bytes",
       "<meta charset=\"windows-1252\"><img alt=\"\xE4\" src=\"img/b&auml;r.png\">",
       "<meta charset=\"windows-1252\"><img alt=\"\xE4\" src=\"img/b&auml;r.png\" width=\"12\" "
       "height=\"6\">"},
      {"a page in Shift_JIS", "<meta charset=\"sjis\"><img src=\"img/\x93\xFA\x96\x7B.png\">",
       "<meta charset=\"sjis\"><img src=\"img/\x93\xFA\x96\x7B.png\" width=\"7\" height=\"7\">"},
      {"a page in ISO-2022-JP",
       "<meta charset=\"iso-2022-jp\"><img src=\"img/\x1B$BF|K\\\x1B(B.png\">",
       "<meta charset=\"iso-2022-jp\"><img src=\"img/\x1B$BF|K\\\x1B(B.png\" width=\"7\" "
       "height=\"7\">"},
      {"a page in windows-1251", "<meta charset=\"cp1251\"><img src=\"img/\xEC\xE8\xF0.png\">",
       "<meta charset=\"cp1251\"><img src=\"img/\xEC\xE8\xF0.png\" width=\"8\" height=\"8\">"},
      {"a label no encoding has: the bytes decide",
       "<meta charset=\"x-nonsense\"><img src=\"img/b\xC3\xA4r.png\">",
       "<meta charset=\"x-nonsense\"><img src=\"img/b\xC3\xA4r.png\" width=\"12\" height=\"6\">"},
      {"a UTF-8 page", "<img src=\"img/b\xC3\xA4r.png\">",
       "<img src=\"img/b\xC3\xA4r.png\" width=\"12\" height=\"6\">"},
      {"a percent escape is a byte of the name", "<img src=\"img/b%E4r.png\">",
       "<img src=\"img/b%E4r.png\" width=\"30\" height=\"10\">"},
      {"references, percent escapes, query and fragment",
       "<img src=\"img/my%20logo.png?v=1&amp;w=2#top\">",
       "<img src=\"img/my%20logo.png?v=1&amp;w=2#top\" width=\"120\" height=\"80\">"},
      {"a relative base", "<base href=\"sub/\"><img src=\"img/s.png\">",
       "<base href=\"sub/\"><img src=\"img/s.png\" width=\"5\" height=\"5\">"},
      {"a relative base in a page with styles (found by the reading of its tree)",
       "<style>p { color: red }</style><base href=\"sub/\"><img src=\"img/s.png\">",
       "<style>p { color: red }</style><base href=\"sub/\"><img src=\"img/s.png\" "
       "width=\"5\" height=\"5\">"},
      {"root-relative against the root", "<img src=\"/img/a.png\">",
       "<img src=\"/img/a.png\" width=\"3\" height=\"2\">"},
      {"srcset at 1x, and the density of a 2x one",
       "<img srcset=\"img/logo.png 2x, img/a.png 1x\"><img srcset=\"img/logo.png 2x\">",
       "<img srcset=\"img/logo.png 2x, img/a.png 1x\" width=\"3\" height=\"2\">"
       "<img srcset=\"img/logo.png 2x\" width=\"60\" height=\"40\">"},
      {"srcset's 1x candidate wins over src, as in MDN's example",
       "<img srcset=\"img/a.png, img/logo.png 2x\" src=\"img/logo.png\">",
       "<img srcset=\"img/a.png, img/logo.png 2x\" src=\"img/logo.png\" width=\"3\" height=\"2\">"},
      {"width descriptors over a fixed sizes",
       "<img srcset=\"img/a.png 3w, img/logo.png 120w\" sizes=\"60px\">",
       "<img srcset=\"img/a.png 3w, img/logo.png 120w\" sizes=\"60px\" width=\"60\" "
       "height=\"40\">"},
      {"width descriptors over a sizes the window decides: the other side by the ratio",
       "<img srcset=\"img/logo.png 120w\" sizes=\"50vw\" width=\"60\">"
       "<img srcset=\"img/logo.png 120w\" width=\"60\" height=\"60\">",
       "<img srcset=\"img/logo.png 120w\" sizes=\"50vw\" width=\"60\" height=\"40\">"
       "<img srcset=\"img/logo.png 120w\" width=\"60\" height=\"40\">"},
      {"picture: a source of a type the browser does not show is skipped",
       "<picture><source srcset=\"img/logo.png\" type=\"image/heic\"><source srcset=\"img/a.png\" "
       "type=\" IMAGE/PNG; x=1\"><img src=\"img/a.png\"></picture>",
       "<picture><source srcset=\"img/logo.png\" type=\"image/heic\"><source srcset=\"img/a.png\" "
       "type=\" IMAGE/PNG; x=1\" width=\"3\" height=\"2\"><img src=\"img/a.png\" width=\"3\" "
       "height=\"2\"></picture>"},
      {"picture: the source's candidate by density",
       "<picture><source srcset=\"img/logo.png 1x, img/a.png 2x\"><img "
       "src=\"img/a.png\"></picture>",
       "<picture><source srcset=\"img/logo.png 1x, img/a.png 2x\" width=\"120\" height=\"80\">"
       "<img src=\"img/a.png\" width=\"3\" height=\"2\"></picture>"},
      {"input type=image, not other inputs",
       "<input type=\"IMAGE\" src=\"img/a.png\"><input type=\"text\" src=\"img/a.png\">",
       "<input type=\"IMAGE\" src=\"img/a.png\" width=\"3\" height=\"2\"><input type=\"text\" "
       "src=\"img/a.png\">"},
      {"a data: URL", "<img src=\"" + png120 + "\">",
       "<img src=\"" + png120 + "\" width=\"3\" height=\"2\">"},
      {"remote pictures are not measured",
       "<img src=\"https://example.com/a.png\"><img src=\"//cdn/a.png\">",
       "<img src=\"https://example.com/a.png\"><img src=\"//cdn/a.png\">"},
  };
  // Receives the text of the converter probe below. What lands in it is not read; the probe's
  // result is what counts.
  std::string scratch;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Rows the system cannot hold: a name of bytes that are no UTF-8 (Windows' names are
    // UTF-16), a page in an encoding the system has no converter for (wine lacks ISO-2022-JP).
    if (c.Name == std::string("a percent escape is a byte of the name") && sys::kWindowsPathRules) {
      continue;
    }
    // Decoding a single "a" is enough to learn whether a converter exists. The row is left out
    // just where that fails, so systems with the converter still test it.
    if (c.Name == std::string("a page in ISO-2022-JP") &&
        !sys::DecodeToUtf8("ISO-2022-JP", "a", scratch)) {
      continue;
    }
    // An EXPECT, not an ASSERT, so that one failing row does not hide the results of those after
    // it.
    EXPECT_EQ(Fixed(c.Page), c.Expected);
  }
}

// The page's CSS decides whether sizes are safe to write: where it sets one side of a picture
// and leaves the other to an attribute, the picture is reported and left alone; where it sets
// both, neither, or gives the picture no box, the sizes go in. Each row is one page with one
// <img src="img/logo.png"> (120 x 80); the layouts are the browser test's, checked in Chromium.
TEST_F(PagesSite, FixesKeepTheLayoutTheCssDecides) {
  fs::create_directories(At("css"));
  WriteBytes(At("css/a.css"), Bytes("\n.x img { width: 10px }\n"));
  struct TCase {
    const char* Name;
    std::string Page;
    // PAGE and SITE/ in these texts stand for paths that are known only while the test runs; the
    // loop puts them in before it compares.
    const char* Says;  // in the check's output; nullptr: fixed, nothing said
  };
  const std::string img = "<img src=\"img/logo.png\">";
  // In the last two local rows with a width attribute, the CSS width would win over the attribute
  // but a written height would stay. With width: 60px and a corrected height of 80 the box would
  // be 60 x 80, still not the 60 x 40 of the ratio, so neither tag is touched. A rule for print or
  // for :hover does not hold an edit back, and in the row of the column flex box the parent's
  // layout sets the width although no rule names the picture.
  const std::vector<TCase> cases = {
      {"max-width without height: auto", "<style>img { max-width: 100% }</style>" + img,
       "would stretch: img at PAGE:1 sets its max-width; add height: auto"},
      {"max-width with height: auto", "<style>img { max-width: 100%; height: auto }</style>" + img,
       nullptr},
      {"a height alone", "<style>\nheader img { height: 80px }</style><header>" + img + "</header>",
       "would stretch: header img at PAGE:2 sets its height; add width: auto"},
      {"both sides set", "<style>img { width: 50px; height: 50px }</style>" + img, nullptr},
      {"a print rule", "<style>@media print { img { width: 50px } }</style>" + img, nullptr},
      {"a hover rule", "<style>img:hover { width: 50px }</style>" + img, nullptr},
      {"no box", "<style>img { display: none; width: 10px }</style>" + img, nullptr},
      {"a column flex box",
       "<div style=\"display: flex; flex-direction: column\">" + img + "</div>",
       "makes its parent a column flex box, which sets its width; add height: auto"},
      {"a row flex box", "<div style=\"display: flex\">" + img + "</div>", nullptr},
      {"its own style attribute", "<img src=\"img/logo.png\" style=\"min-width: 200px\">",
       "would stretch: its style attribute sets its min-width; add height: auto"},
      {"a linked stylesheet",
       "<link rel=\"stylesheet\" href=\"css/a.css\"><div class=\"x\">" + img + "</div>",
       "would stretch: .x img at SITE/css/a.css:2 sets its width"},
      {"a height the CSS would stretch",
       "<style>img { width: 50% }</style><img src=\"img/logo.png\" width=\"120\">",
       "would stretch: img at PAGE:1 sets its width"},
      {"a distortion the CSS would keep",
       "<style>img { width: 60px }</style><img src=\"img/logo.png\" width=\"120\" height=\"90\">",
       "would stretch: img at PAGE:1 sets its width"},
      {"a remote stylesheet", "<link rel=\"stylesheet\" href=\"https://example.com/a.css\">" + img,
       "stylesheet not read: https://example.com/a.css (remote, not fetched)"},
      {"a missing stylesheet", "<link rel=\"stylesheet\" href=\"css/none.css\">" + img,
       "stylesheet not read: css/none.css (not found or not readable)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Written again for each row, since the fix of the row before may have changed the file.
    WriteBytes(At("page.html"), Bytes(c.Page));
    // check has to run before fix: its output must describe the page as the row gives it, and
    // after a successful fix there would be nothing left to report.
    const TRun check = Pages({"check", At("page.html")});
    const TRun fix = Pages({"fix", At("page.html")});
    const std::string after = ReadText(At("page.html"));
    // This pair is also what a wrong edit would leave in the rows that start with width 120,
    // whether the height is missing or is 90, so the one search serves all rows.
    const bool fixed = after.find("width=\"120\" height=\"80\"") != std::string::npos;
    // A stylesheet that could not be read is reported but does not hold the edit back, so these
    // rows expect both the message and the sizes in the page.
    const bool stylesNotRead = c.Says != nullptr && std::string(c.Says).starts_with("stylesheet");
    EXPECT_EQ(fixed, c.Says == nullptr || stylesNotRead) << after;
    if (c.Says != nullptr) {
      std::string says = c.Says;
      // Replaces the four letters with the full path of the page. A single replacement is enough,
      // as no expected text holds the marker twice.
      if (const size_t at = says.find("PAGE"); at != std::string::npos) {
        says.replace(at, 4, At("page.html"));
      }
      // Five characters, the slash included, because the folder path put in their place is
      // expected to bring its own slash at the end.
      if (const size_t at = says.find("SITE/"); at != std::string::npos) {
        says.replace(at, 5, At(""));
      }
      EXPECT_NE(check.Out.find(says), std::string::npos) << check.Out;
    } else {
      // Exit 0 from fix means that it left no finding behind. The check output is printed on
      // failure, as it tells which rule was thought to stand in the way.
      EXPECT_EQ(fix.Status, 0) << check.Out;
    }
  }
}

// fix --verify lays the page out in headless Chromium before and after: an edit that moves a
// box (here under a <style> in inline SVG, which the rules do not read) is taken back and said;
// the others stay. Without Chromium on the PATH, a clear message and exit 2.
TEST_F(PagesSite, VerifyTakesBackAnEditThatMovesABoxInChromium) {
  // Two equal pictures, of which the rule in the SVG reaches just the one in the div. Without
  // sizes that one is 40 wide and 40 * 80 / 120 = 26.67 high, shown as 27; with a height attribute
  // of 80 it would grow to 40 x 80 and push what follows. The one in the paragraph has no CSS
  // size, so 120 x 80 changes nothing in its layout.
  const std::string page =
      "<!DOCTYPE html><svg><style>div img { width: 40px }</style></svg><div><img "
      "src=\"img/logo.png\"></div><p><img src=\"img/logo.png\"></p>";
  WriteBytes(At("page.html"), Bytes(page));
  // Kept because the variable belongs to the whole process: the search for Chromium below and the
  // tests that run later need the real value back.
  const std::string saved = sys::EnvironmentValue("PATH").value_or("");
  // The site's folder holds pages and pictures but no browser, so a search along this PATH finds
  // none, even on a machine where Chromium is installed.
  SetEnvironment("PATH", dir_.Path());
  const TRun without = Pages({"fix", "--verify", At("page.html")});
  // Restored before the first expectation and before FindChromium, which would otherwise search
  // the site's folder and skip the second half on every machine.
  SetEnvironment("PATH", saved);
  EXPECT_EQ(without.Status, 2);
  EXPECT_NE(without.Err.find("--verify needs headless Chromium"), std::string::npos) << without.Err;
  // A failed --verify must not leave a half-done job: the page is as it was, without even the
  // edits that the rules alone would have allowed.
  EXPECT_EQ(ReadText(At("page.html")), page);
  // Placed after the expectations that need no browser, so these run everywhere. GTEST_SKIP
  // returns from the test at this point.
  if (!pages::FindChromium()) GTEST_SKIP() << "no chromium on the PATH";
  const TRun run = Pages({"fix", "--verify", At("page.html")});
  // Exit 1, not 0, because the edit that was taken back leaves its picture as an open finding.
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_NE(run.Out.find("not fixed: in Chromium the fix moves its box (40 x 27 at"),
            std::string::npos)
      << run.Out;
  // The first picture has its old tag again and the second keeps its new sizes, which shows that
  // edits are taken back one by one and not for the whole page.
  EXPECT_EQ(ReadText(At("page.html")),
            "<!DOCTYPE html><svg><style>div img { width: 40px }</style></svg><div><img "
            "src=\"img/logo.png\"></div><p><img src=\"img/logo.png\" width=\"120\" "
            "height=\"80\"></p>");
  // The working copies of the layout comparison must be gone from the page's folder after the run.
  // The iterator looks at this folder alone, not at the folders in it.
  for (const auto& entry : fs::directory_iterator(dir_.Path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".quorvel-verify")) << entry.path();
  }
}

// check's formats: the compiler style (elements not measured counted in one line a page), JSON
// objects (those elements as notes), and GitHub's workflow commands (error for what fix mends,
// warning for the rest, notice for a note), escaped as the workflow syntax requires.
TEST_F(PagesSite, FindingsInEveryFormat) {
  // The comma and the colon in the name are separators in the properties of a workflow command, so
  // they must be escaped there. The compiler style prints the same path as it is.
  const std::string page = At("a,b:c.html");
  WriteBytes(page, Bytes("<img src=\"img/logo.png\">\n<img src=\"img/logo.png\" width=\"50%\">\n"
                         "<img src=\"https://example.com/x.png\"><img alt=\"none\">\n"));
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Out;
  };
  const std::string logo = "img/logo.png is 120 x 80";
  // The text row folds the two elements that were not measured into one line, while the GitHub row
  // gives each its own notice with its place. In the GitHub message "50%" turns into "50%25",
  // since a percent sign starts an escape there.
  const std::vector<TCase> cases = {
      {{"check", page},
       page + ":1:1: missing width and height: " + logo + "\n" + page +
           ":2:1: width is not a pixel number: \"50%\" (" + logo + ")\n" + page +
           ": 2 elements not measured (remote pictures, or no picture named; --map PREFIX=DIR "
           "measures a site's own URLs)\n"},
      {{"check", "--format", "github", page},
       "::error file=" + Escape(page) + ",line=1,col=1,title=missing-size::missing width and " +
           "height: " + logo + "\n::warning file=" + Escape(page) +
           ",line=2,col=1,title=not-pixels::width is not a pixel number: \"50%25\" (" + logo +
           ")\n::notice file=" + Escape(page) +
           ",line=3,col=1,title=not-measured::not measured: https://example.com/x.png is remote "
           "(--map PREFIX=DIR measures a site's own URLs)\n::notice file=" +
           Escape(page) +
           ",line=3,col=38,title=not-measured::not measured: the element names no picture\n"},
  };
  for (const TCase& c : cases) {
    // The second argument is the page in the first row and "--format" in the second, which is
    // enough to tell the two apart.
    SCOPED_TRACE(c.Arguments[1]);
    const TRun run = Pages(c.Arguments);
    // The exit status follows from the findings, so it is the same in both formats.
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, c.Out);
  }
  // Looks at one object only, that of the element without a picture: it must be marked as a note
  // and as not fixable, so that a reader of the JSON can leave it out of the count.
  const TRun json = Pages({"check", "--format", "json", page});
  EXPECT_NE(json.Out.find("\"kind\": \"not-measured\", \"message\": \"not measured: the element "
                          "names no picture\", \"fixable\": false, \"note\": true}"),
            std::string::npos)
      << json.Out;
  // Notes alone are no findings: exit 0.
  WriteBytes(page, Bytes("<img src=\"https://example.com/x.png\">"));
  EXPECT_EQ(Pages({"check", page}).Status, 0);
}

// --map PREFIX=DIR: the site's own absolute URLs are its files; the longest prefix wins, and a
// relative URL against an absolute <base> counts as that absolute URL.
TEST_F(PagesSite, MapMakesTheSitesOwnUrlsItsFiles) {
  struct TCase {
    const char* Name;
    std::string Page;
    // Each entry becomes a --map option of its own, in this order. In the row of the longest
    // prefix the shorter one comes first, so taking the first match would fail it.
    std::vector<std::string> Maps;
    std::string Says;
  };
  const std::string site = At("");
  const std::vector<TCase> cases = {
      {"a prefix",
       "<img src=\"https://example.com/img/logo.png\">",
       {"https://example.com/=" + site},
       "missing width and height: https://example.com/img/logo.png is 120 x 80"},
      {"a scheme-relative prefix",
       "<img src=\"//cdn.example.com/pics/a.png\">",
       {"//cdn.example.com/pics/=" + At("img")},
       "missing width and height: //cdn.example.com/pics/a.png is 3 x 2"},
      {"the longest prefix wins",
       "<img src=\"https://example.com/img/a.png\">",
       {"https://example.com/=" + At("sub"), "https://example.com/img/=" + At("img")},
       "missing width and height: https://example.com/img/a.png is 3 x 2"},
      {"against an absolute base",
       "<base href=\"https://example.com/img/x.html\"><img src=\"logo.png\">",
       {"https://example.com/=" + site},
       "missing width and height: logo.png is 120 x 80"},
      {"a prefix that does not match stays remote",
       "<img src=\"https://other.example/logo.png\">",
       {"https://example.com/=" + site},
       "1 element not measured"},
      {"a missing file",
       "<img src=\"https://example.com/img/none.png\">",
       {"https://example.com/=" + site},
       "picture not found: https://example.com/img/none.png"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(At("page.html"), Bytes(c.Page));
    // The order is the command, then the options, then the page.
    std::vector<std::string> arguments = {"check"};
    for (const std::string& m : c.Maps) {
      arguments.push_back("--map");
      arguments.push_back(m);
    }
    arguments.push_back(At("page.html"));
    const TRun run = Pages(arguments);
    // Standard error is printed along with the output, because a map that is refused would be
    // explained there.
    EXPECT_NE(run.Out.find(c.Says), std::string::npos) << run.Out << run.Err;
  }
  // Two maps that cannot be used: one without "=DIR", and below it one whose folder does not
  // exist. The page from the last row is still there, so the status 2 comes from the map and not
  // from a missing page.
  EXPECT_EQ(Pages({"check", "--map", "https://example.com/", At("page.html")}).Status, 2);
  EXPECT_EQ(Pages({"check", "--map", "https://example.com/=" + At("none"), At("page.html")}).Status,
            2);
}

// What the author asks for: an element or a page left alone by a comment (counted in the
// summary), --only-missing (sizes added, values never changed), a picture its own style
// attribute sizes (right; --strict says so).
TEST_F(PagesSite, WhatTheAuthorAsksFor) {
  struct TCase {
    const char* Name;
    std::string Page;
    // Put between the command and the page, for both commands.
    std::vector<std::string> Options;
    std::string Fixed;  // the page after fix
    std::string Says;   // in check's output or summary ("" : nothing found)
  };
  const std::string logo = "<img src=\"img/logo.png\">";
  // An ignore comment covers the next element and no more: white space between the two is allowed,
  // and the second logo in the first row gets its sizes. A <p> in between ends its effect. The
  // comment for a whole page works from the end of the file too. Under --only-missing the 120 x 90
  // tag keeps its wrong height, while the tag without sizes beside it is filled in.
  const std::vector<TCase> cases = {
      {"an element ignored",
       "<!-- quorvel-pages-ignore -->\n  " + logo + logo,
       {},
       "<!-- quorvel-pages-ignore -->\n  " + logo +
           "<img src=\"img/logo.png\" width=\"120\" height=\"80\">",
       "ignored: 1 element and 0 pages"},
      {"a comment not right before the tag",
       "<!-- quorvel-pages-ignore --><p>" + logo,
       {},
       "<!-- quorvel-pages-ignore --><p><img src=\"img/logo.png\" width=\"120\" height=\"80\">",
       "missing width and height"},
      {"a page ignored",
       "<p>" + logo + "<!--quorvel-pages-ignore-file-->",
       {},
       "<p>" + logo + "<!--quorvel-pages-ignore-file-->",
       "ignored: 0 elements and 1 page"},
      {"only missing: a distortion stays",
       "<img src=\"img/logo.png\" width=\"120\" height=\"90\">" + logo,
       {"--only-missing"},
       "<img src=\"img/logo.png\" width=\"120\" height=\"90\"><img src=\"img/logo.png\" "
       "width=\"120\" height=\"80\">",
       "left as written (--only-missing)"},
      {"sized by its style",
       "<img src=\"img/logo.png\" style=\"width: 60px; height: 40px\">",
       {},
       "<img src=\"img/logo.png\" style=\"width: 60px; height: 40px\">",
       ""},
      {"one side and aspect-ratio",
       "<img src=\"img/logo.png\" style=\"width: 60px; aspect-ratio: 3/2\">",
       {},
       "<img src=\"img/logo.png\" style=\"width: 60px; aspect-ratio: 3/2\">",
       ""},
      {"strict says so",
       "<img src=\"img/logo.png\" style=\"width: 60px; height: 40px\">",
       {"--strict"},
       "<img src=\"img/logo.png\" style=\"width: 60px; height: 40px\">",
       "sized by CSS only (its style attribute)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each row starts from its own page, as the fix at the end of the row before has written to
    // this file.
    WriteBytes(At("page.html"), Bytes(c.Page));
    std::vector<std::string> check = {"check"};
    check.insert(check.end(), c.Options.begin(), c.Options.end());
    check.push_back(At("page.html"));
    const TRun run = Pages(check);
    // An empty text would be found in any output, so a row without a message is tested by its exit
    // status instead.
    if (c.Says.empty()) {
      EXPECT_EQ(run.Status, 0) << run.Out;
    } else {
      // The counts of what was ignored are part of the summary on standard error, while findings
      // go to standard output; joining the two lets one field serve both.
      EXPECT_NE((run.Out + run.Err).find(c.Says), std::string::npos) << run.Out << run.Err;
    }
    // A copy with just the command changed, so the two runs cannot differ in their options.
    std::vector<std::string> fix = check;
    fix[0] = "fix";
    // The result is not looked at, since rows with something left and rows without would end
    // differently. What counts is the file compared next.
    Pages(fix);
    EXPECT_EQ(ReadText(At("page.html")), c.Fixed);
  }
}

// quorvel-pages.toml: found here or in a folder above, or named; its settings where the command
// line leaves them; a bad file is a clear error and exit 2.
TEST_F(PagesSite, TheConfigurationFile) {
  fs::create_directories(At("drafts"));
  // One picture for each way a setting can matter: a URL from the root, a relative one and an
  // absolute one. The first tag is 25 characters long, so the second starts at column 26, the
  // place named in the row where the command line wins.
  WriteBytes(At("page.html"), Bytes("<img src=\"/img/logo.png\"><img src=\"img/a.png\">"
                                    "<img src=\"https://example.com/img/logo.png\">"));
  WriteBytes(At("drafts/d.html"), Bytes("<img src=\"../img/logo.png\">"));
  const std::string toml = At("quorvel-pages.toml");
  struct TCase {
    const char* Name;
    std::string Toml;
    // Options on the command line that compete with the file, as --format text does with format =
    // "github".
    std::vector<std::string> Extra;  // more arguments before the folder
    int Status;
    std::string Says;  // in the output or on standard error
  };
  // The loop does not change the current folder, so "." in root and in the map is expected to
  // stand for the folder of the configuration file. The rows with ignored pages or pictures still
  // exit with 1, because other pictures of the site lack their sizes. For the syntax error only
  // the path in front of the message is compared, not its wording.
  const std::vector<TCase> cases = {
      {"root, map and format",
       "root = \".\"\nformat = \"github\"\n[map]\n\"https://example.com/\" = \".\"\n",
       {},
       1,
       "::error file=" + Escape(At("page.html")) + ",line=1,col=1,title=missing-size"},
      {"the command line wins",
       "format = \"github\"\n",
       {"--format", "text"},
       1,
       At("page.html") + ":1:26: missing width and height: img/a.png is 3 x 2"},
      {"pages ignored",
       "[ignore]\npages = [\"drafts/**\"]\n",
       {},
       1,
       "ignored: 0 elements and 1 page"},
      {"pictures ignored",
       "[ignore]\npictures = [\"img/a.*\"]\n",
       {},
       1,
       "ignored: 1 element and 0 pages"},
      {"a syntax error", "root = \n", {}, 2, toml + ": "},
      {"a setting of the wrong kind", "root = 3\n", {}, 2, toml + ": root must be a string"},
      {"an unknown setting", "colour = \"red\"\n", {}, 2, toml + ": unknown setting \"colour\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(toml, Bytes(c.Toml));
    // The file is named here, so these rows test what its settings do and not how it is found; the
    // search is tested after the loop.
    std::vector<std::string> arguments = {"check", "--config", toml};
    arguments.insert(arguments.end(), c.Extra.begin(), c.Extra.end());
    arguments.push_back(At(""));
    const TRun run = Pages(arguments);
    EXPECT_EQ(run.Status, c.Status) << run.Out << run.Err;
    EXPECT_NE((run.Out + run.Err).find(c.Says), std::string::npos) << run.Out << run.Err;
  }
  // Found in the nearest folder above the current one.
  WriteBytes(toml, Bytes("format = \"github\"\n"));
  // The current folder belongs to the process, so it is put back right after the run and before
  // the expectation.
  const fs::path before = fs::current_path();
  fs::current_path(At("drafts"));
  // drafts has no configuration file of its own, so the search has to go up one folder. The page
  // is named by a relative path, and the output is expected to repeat it in that form.
  const TRun found = Pages({"check", "d.html"});
  fs::current_path(before);
  EXPECT_NE(found.Out.find("::error file=d.html"), std::string::npos) << found.Out << found.Err;
}

// check - reads a page on standard input (its URLs relative to the current folder).
TEST_F(PagesSite, CheckReadsAPageOnStandardInput) {
  const fs::path before = fs::current_path();
  fs::current_path(At(""));
  // The second argument of Pages is the text given on standard input. In the output the page goes
  // by the name "-", and the picture is found only because the current folder is the site's.
  const TRun run = Pages({"check", "--format", "github", "-"}, "<p>\n<img src=\"img/logo.png\">");
  // The opposite case: a page with correct sizes must give exit 0 and not one byte of output.
  const TRun right = Pages({"check", "-"}, "<img src=\"img/a.png\" width=\"3\" height=\"2\">");
  fs::current_path(before);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out,
            "::error file=-,line=2,col=1,title=missing-size::missing width and height: "
            "img/logo.png is 120 x 80\n");
  EXPECT_EQ(right.Status, 0) << right.Out;
  EXPECT_EQ(right.Out, "");
}

// fix --format json: one object a page, what was mended and what is left.
TEST_F(PagesSite, FixSaysInJsonWhatItChangedAndWhatIsLeft) {
  // The first picture can be fixed. The second cannot, because width="auto" is not a number the
  // fix replaces, so both lists have an entry.
  WriteBytes(At("page.html"),
             Bytes("<img src=\"img/logo.png\"><img src=\"img/logo.png\" width=\"auto\">"));
  const TRun run = Pages({"fix", "--format", "json", At("page.html")});
  // One finding is left, and that decides the status even though the file was changed.
  EXPECT_EQ(run.Status, 1);
  const std::string file = "\"file\": \"" + At("page.html") + "\"";
  // rfind with a start of 0 can match at the front only, so a result of 0 means that the output
  // begins with this text.
  EXPECT_EQ(run.Out.rfind("{" + file + ", \"changed\": true, \"fixed\": [{" + file +
                              ", \"line\": 1, \"column\": 1, \"element\": \"img\", \"url\": "
                              "\"img/logo.png\", \"kind\": \"missing-size\"",
                          0),
            0u)
      << run.Out;
  // Column 25 is the place of the second tag before the edit, as the first is 24 characters long.
  // The sizes put into the first tag move it to the right in the new file, so the places in the
  // JSON are those of the page as it was read.
  EXPECT_NE(run.Out.find("], \"left\": [{" + file + ", \"line\": 1, \"column\": 25"),
            std::string::npos)
      << run.Out;
  // The one newline shows that the object stays on a single line, so the output can be read line
  // by line.
  EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1);
}

// The summary names the rule that frees the pictures held back.
TEST_F(PagesSite, TheSummaryNamesTheRuleThatFreesStretchedPictures) {
  // Two pictures have just their width limited and one has just its height set, so the plural and
  // the singular wording are both used.
  WriteBytes(At("page.html"),
             Bytes("<style>.a img { max-width: 100% } .b img { height: 9px }</style>"
                   "<p class=\"a\"><img src=\"img/logo.png\"><img src=\"img/a.png\"></p>"
                   "<p class=\"b\"><img src=\"img/logo.png\"></p>"));
  // The advice belongs to the summary, which is why the expectations read standard error.
  const TRun run = Pages({"check", At("page.html")});
  EXPECT_NE(run.Err.find("2 pictures are not fixed because the CSS sets their width but not "
                         "their height: img { height: auto; } frees them\n"),
            std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("1 picture is not fixed because the CSS sets its height but not its "
                         "width: img { width: auto; } frees it\n"),
            std::string::npos)
      << run.Err;
}

// All five lines are findings, yet a fix must return the page without a change, as none of them
// gives a size that could be written for sure.
TEST_F(PagesSite, FindingsThatAFixLeavesAlone) {
  // The file has a PNG header with a width of zero, so it is found and read but has no ratio to
  // work with.
  WriteBytes(At("img/empty.png"), Png(0, 2));
  const std::string page =
      "<img src=\"img/logo.png\" width=\"50%\">\n<img src=\"img/none.png\">\n"
      "<img src=\"img/logo.png\" width=\"auto\" height=\"\">\n<img src=\"img/empty.png\">\n"
      "<img srcset=\"img/logo.png 120w\" sizes=\"(min-width: 600px) 60px, 100vw\">\n";
  EXPECT_EQ(Fixed(page, 1), page);
  // Stored under a known name, since the expected lines below begin with the path of the page.
  WriteBytes(At("page.html"), Bytes(page));
  const TRun run = Pages({"check", At("page.html")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out,
            At("page.html") +
                ":1:1: width is not a pixel number: \"50%\" (img/logo.png is 120 x 80)\n" +
                At("page.html") + ":2:1: picture not found: img/none.png\n" + At("page.html") +
                ":3:1: width is not a pixel number: \"auto\" (img/logo.png is 120 x 80)\n" +
                At("page.html") +
                ":3:1: height is not a pixel number: \"\" (img/logo.png is 120 x 80)\n" +
                At("page.html") +
                ":4:1: the browser shows nothing for img/empty.png: png, zero width or height\n" +
                At("page.html") +
                ":5:1: missing width and height: the layout decides the size of img/logo.png (its "
                "sizes depends on the window; 60 x 40 in a window 780 pixels wide), so it is not "
                "fixed; its ratio is 3:2\n");
}

// Width and height as the browser reads them (Chromium probe): " 60 " and "60px" are 60 to it, so
// they count as 60 and are reported as no valid HTML; a value the fix writes anyway becomes a
// plain integer; a value without leading digits counts for nothing.
TEST_F(PagesSite, WidthAndHeightAsTheBrowserReadsThem) {
  struct TCase {
    std::string Page, Fixed, Says;
  };
  // A width read as 60 calls for the height 60 * 80 / 120 = 40, which is added in the first row
  // and replaces the wrong value in the second and third; the odd width keeps its text. A width of
  // 12.5 is read as 13, which asks for 8.67, and the 8 in the tag is less than a pixel off, so it
  // stays. "+60" does not begin with a digit, so no height is worked out from it.
  const std::vector<TCase> cases = {
      {"<img src=\"img/logo.png\" width=\" 60 \">",
       "<img src=\"img/logo.png\" width=\" 60 \" height=\"40\">",
       "width \" 60 \" is not valid HTML; the browser reads it as 60"},
      {"<img src=\"img/logo.png\" width=\"60px\" height=\"60\">",
       "<img src=\"img/logo.png\" width=\"60px\" height=\"40\">",
       "distorted: width 60 and height 60"},
      {"<img src=\"img/logo.png\" width=\"60\" height=\"60px\">",
       "<img src=\"img/logo.png\" width=\"60\" height=\"40\">",
       "height \"60px\" is not valid HTML"},
      {"<img src=\"img/logo.png\" width=\"12.5\" height=\"8\">",
       "<img src=\"img/logo.png\" width=\"12.5\" height=\"8\">", "reads it as 13"},
      {"<img src=\"img/logo.png\" width=\"+60\">", "<img src=\"img/logo.png\" width=\"+60\">",
       "width is not a pixel number: \"+60\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Page);
    WriteBytes(At("page.html"), Bytes(c.Page));
    const TRun check = Pages({"check", At("page.html")});
    // Every row has a finding, even the one whose proportions are right, because a value that is
    // not valid HTML is reported for itself.
    EXPECT_EQ(check.Status, 1);
    EXPECT_NE(check.Out.find(c.Says), std::string::npos) << check.Out;
    // Takes the text of the row again, so the result does not depend on what the check above was
    // given on disk.
    EXPECT_EQ(Fixed(c.Page, 1), c.Fixed);
  }
}

// In a page labelled UTF-8, a byte that is no UTF-8 is U+FFFD in the URL the browser requests.
TEST_F(PagesSite, AByteThatIsNoUtf8InAUtf8PageNamesNoFile) {
  // E4 would start a sequence of three bytes in UTF-8, but an "r" follows, so it cannot be decoded
  // and is replaced.
  WriteBytes(At("a.html"), Bytes("<meta charset=\"utf-8\"><img src=\"img/b\xE4r.png\">"));
  const TRun run = Pages({"check", At("a.html")});
  EXPECT_EQ(run.Status, 1);
  // EF BF BD is U+FFFD written in UTF-8. The message shows the name that was looked for, so the
  // raw byte must not lead to the file that the escape %E4 finds.
  EXPECT_NE(run.Out.find("picture not found: img/b\xEF\xBF\xBDr.png"), std::string::npos)
      << run.Out;
}

// --decode says which pictures do not decode whole; the size findings stay as they are.
TEST_F(PagesSite, CheckDecodeSaysWhichPicturesDoNotDecodeWhole) {
  // The header is complete and says 3 x 2, but the data chunk is not a compressed stream, so the
  // size can be read and the pixels cannot.
  WriteBytes(At("img/cut.png"),
             Join({PngSignature(), PngIhdr(3, 2), PngChunk("IDAT", Bytes("garbage")), PngIend()}));
  WriteBytes(At("a.html"), Bytes("<img src=\"img/cut.png\" width=\"3\" height=\"2\">"));
  // Without the option the size in the header is enough, and as the tag agrees with it there is
  // nothing to report.
  TRun run = Pages({"check", At("a.html")});
  EXPECT_EQ(run.Status, 0) << run.Out;
  run = Pages({"check", "--decode", At("a.html")});
  EXPECT_EQ(run.Status, 1);
  // The cause after the colon is left out of the comparison; the text must only begin like this.
  EXPECT_EQ(run.Out.rfind(At("a.html") + ":1:1: not every pixel of img/cut.png decodes: ", 0), 0u)
      << run.Out;
  EXPECT_NE(run.Out.find("(the browser shows what does)"), std::string::npos);
}

TEST_F(PagesSite, CheckReportsInCompilerStyleAndAsJson) {
  // The two spaces before the tag on the second line make the expected place 2:3, so lines and
  // columns both count from 1.
  WriteBytes(At("a.html"), Bytes("<p>\n  <img src=\"img/logo.png\">\n"));
  WriteBytes(At("b.html"), Bytes("<img src=\"img/logo.png\" width=\"120\" height=\"80\">"));
  // No command is given here: arguments that start with a page are treated as a check.
  TRun run = Pages({At("a.html"), At("b.html")});
  EXPECT_EQ(run.Status, 1);
  // The page that is right adds no line, so this is the entire output for both pages.
  EXPECT_EQ(run.Out, At("a.html") + ":2:3: missing width and height: img/logo.png is 120 x 80\n");
  // The summary goes to standard error, which leaves standard output to the findings for other
  // programs to read.
  EXPECT_NE(run.Err.find("2 pages, 2 pictures: 1 right, 1 finding (1 fixable)"), std::string::npos)
      << run.Err;
  // The object repeats the message of the text format and adds the size as numbers, so a reader
  // does not have to take 120 and 80 out of the sentence.
  run = Pages({"check", "--json", At("a.html")});
  EXPECT_EQ(run.Out,
            "{\"file\": \"" + At("a.html") +
                "\", \"line\": 2, \"column\": 3, \"element\": \"img\", \"url\": "
                "\"img/logo.png\", \"kind\": \"missing-size\", \"message\": \"missing width "
                "and height: img/logo.png is 120 x 80\", \"fixable\": true, \"width\": 120, "
                "\"height\": 80}\n");
  EXPECT_EQ(Pages({At("b.html")}).Status, 0);
}

// The change is shown on standard output while the file is read back and compared with the
// original.
TEST_F(PagesSite, DryRunPrintsADiffAndWritesNothing) {
  const std::string page = "<p>1</p>\n<p>2</p>\n<img src=\"img/a.png\">\n<p>4</p>\n";
  WriteBytes(At("a.html"), Bytes(page));
  const TRun run = Pages({"fix", "--dry-run", At("a.html")});
  // An edit that is still to be made counts as a finding, so a dry run can serve as a test in a
  // script.
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(ReadText(At("a.html")), page);
  EXPECT_EQ(run.Out, "--- " + At("a.html") + "\n+++ " + At("a.html") +
                         "\n@@ -1,4 +1,4 @@\n <p>1</p>\n <p>2</p>\n-<img src=\"img/a.png\">\n"
                         "+<img src=\"img/a.png\" width=\"3\" height=\"2\">\n <p>4</p>\n");
}

TEST_F(PagesSite, StandardInputResolvesAgainstTheCurrentFolder) {
  const fs::path before = fs::current_path();
  // The relative URL of the page has no file to start from, so the current folder has to be the
  // site's during the run.
  fs::current_path(dir_.Path());
  // With "-" there is no file to write back, so the fixed page itself is the output.
  const TRun run = Pages({"fix", "-"}, "<img src=\"img/a.png\">");
  fs::current_path(before);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "<img src=\"img/a.png\" width=\"3\" height=\"2\">");
}

TEST_F(PagesSite, Utf16PagesAreLeftAlone) {
  // FF FE is the byte-order mark of little-endian UTF-16, and each ASCII character is followed by
  // a zero byte.
  const TFile utf16 = {0xFF, 0xFE, '<', 0, 'i', 0, 'm', 0, 'g', 0, '>', 0};
  WriteBytes(At("u.html"), utf16);
  const TRun run = Pages({"fix", At("u.html")});
  // Status 2 marks a page that could not be handled, as opposed to 1 for a page with findings.
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find("UTF-16"), std::string::npos) << run.Err;
  // Built from the iterators, because the page has zero bytes at which a C string would end.
  EXPECT_EQ(ReadText(At("u.html")), std::string(utf16.begin(), utf16.end()));
}

// Needs no site, as these command lines are refused for their form: no page, an option of another
// command, a value out of range, "-" together with a file, or an option without its value.
TEST(PagesCommandLine, UsageErrorsExitTwo) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{},
                                             {"check"},
                                             {"check", "--dry-run", "a.html"},
                                             {"check", "--format", "xml", "a.html"},
                                             {"--jobs", "0", "a.html"},
                                             {"check", "-", "a.html"},
                                             {"fix", "-", "a.html"},
                                             {"--root"}}) {
    const TRun run = Pages(arguments);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("usage: quorvel-pages"), std::string::npos);
  }
  // Well formed, so it stands outside the loop: the page does not exist, which also ends in status
  // 2, but no usage text is asked for.
  EXPECT_EQ(Pages({"check", "/nonexistent/page.html"}).Status, 2);
}

// What the command line and the run say, tried as a new user would. Arguments that begin with
// '@' name a file of the site.
TEST_F(PagesSite, TheFrontDoorAnswersAsAUserExpects) {
  fs::create_directories(At("empty"));
  // c.html asks for LOGO.png, which differs from this name in case alone, so the message has a
  // file to suggest.
  WriteBytes(At("img/Logo.png"), Png(4, 4));
  WriteBytes(At("a.html"), Bytes("<img src=\"img/a.png\">"));
  // The byte-order mark takes three bytes and the ä two, but the expected column is 5: three
  // characters for <p>, one for the ä, then the tag. Counting bytes would give 9.
  WriteBytes(At("b.html"), Bytes("\xEF\xBB\xBF<p>\xC3\xA4<img src=\"img/a.png\">"));
  // One name that is wrong in its case and one root-relative name without a file. The first tag
  // has 24 characters, which puts the second at column 25.
  WriteBytes(At("c.html"), Bytes("<img src=\"img/LOGO.png\"><img src=\"/img/none.png\">"));
  // Says which stream must hold the text, since an answer on the wrong one would disturb whoever
  // reads the output by program.
  enum TStream { kOut, kErr };
  struct TCase {
    std::vector<std::string> Arguments;
    int Status;
    TStream Stream;
    std::string Says;
  };
  // Help and version go to standard output with status 0, and mistakes go to standard error with
  // status 2. The three spellings of the jobs option, with "=", with a space and joined, must all
  // be accepted. In a dry run the finding is expected on standard error, as standard output
  // belongs to the diff.
  const std::vector<TCase> cases = {
      {{"--help"}, 0, kOut, "usage: quorvel-pages check"},
      {{"check", "--help"}, 0, kOut, "usage: quorvel-pages check [--root DIR]"},
      {{"fix", "-h"}, 0, kOut, "  --dry-run"},
      {{"sizes", "--help"}, 0, kOut, "usage: quorvel-pages sizes [--jobs N] [--decode] FILE..."},
      {{"--version"}, 0, kOut, "quorvel-pages 1."},
      {{"chek", "@a.html"}, 2, kErr, "unknown command \"chek\": did you mean \"check\"?"},
      {{"frobnicate"}, 2, kErr, "\"frobnicate\" is no command, file or folder"},
      {{"--jobs", "x", "@a.html"}, 2, kErr, "--jobs takes a number of threads from 1 to 9999"},
      {{"--jobs=2", "@a.html"}, 1, kErr, "1 page, 1 picture: 0 right, 1 finding (1 fixable)"},
      {{"-j", "2", "@a.html"}, 1, kErr, "1 page, 1 picture"},
      {{"-j2", "@a.html"}, 1, kErr, "1 page, 1 picture"},
      {{"--json=yes", "@a.html"}, 2, kErr, "--json takes no value"},
      {{"sizes", "--dry-run", "@a.html"}, 2, kErr, "--dry-run is not an option of sizes"},
      {{"--root", "@nowhere", "@a.html"}, 2, kErr, "nowhere: no such folder"},
      {{"@img/logo.png"}, 2, kErr, "logo.png: not an HTML page: a PNG picture"},
      {{"@empty"}, 2, kErr, "empty: a folder without pages (.html, .htm, .xhtml)"},
      {{"sizes", "@img"}, 1, kOut, "\"error\": \"a folder, not a picture\"}"},
      {{"@b.html"}, 1, kOut, "b.html:1:5: missing width and height"},  // no byte-order mark
      {{"@c.html"},
       1,
       kOut,
       "picture not found: img/LOGO.png (there is img/Logo.png: the name "
       "differs in case)"},
      {{"@c.html"}, 1, kOut, "picture not found: /img/none.png (root-relative: looked for it in "},
      {{"fix", "--dry-run", "@c.html"}, 1, kErr, "c.html:1:25: picture not found"},
      {{"fix", "@a.html", "@b.html"}, 0, kErr, "a.html: fixed 1 picture\n"},
  };
  for (const TCase& c : cases) {
    // Windows' file systems find a name in any case: there the picture opens, as in Chromium.
    if (sys::kWindowsPathRules &&
        std::string_view(c.Says).find("differs in case") != std::string_view::npos) {
      continue;
    }
    std::vector<std::string> arguments;
    // The rows are made before they know the site's path, so "@a.html" is turned into the full
    // path here, without the "@".
    for (const std::string& a : c.Arguments) arguments.push_back(a[0] == '@' ? At(a.substr(1)) : a);
    // Every row has at least one argument, so the first can be read without a test; the second is
    // added only where there is one.
    SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : std::string()));
    const TRun run = Pages(arguments);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    const std::string& stream = c.Stream == kOut ? run.Out : run.Err;
    // A part of the text is enough, so paths in front of it and details after it are free to
    // differ.
    EXPECT_NE(stream.find(c.Says), std::string::npos) << stream;
  }
  // A dry run's standard output is the diff alone; --quiet leaves out the summary and the pages
  // fixed, not the findings.
  WriteBytes(At("c.html"), Bytes("<img src=\"img/none.png\"><img src=\"img/a.png\">"));
  TRun run = Pages({"fix", "--dry-run", At("c.html")});
  EXPECT_EQ(run.Out.rfind("--- " + At("c.html") + "\n", 0), 0u) << run.Out;
  EXPECT_EQ(run.Out.find("picture not found"), std::string::npos) << run.Out;
  // The dry run wrote nothing, so this run still has the second picture to fix. Its success goes
  // unmentioned, and the missing picture keeps the status at 1.
  run = Pages({"fix", "--quiet", At("c.html")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "");
  EXPECT_NE(run.Out.find("picture not found: img/none.png"), std::string::npos);
}

// Many jobs over pages that share their pictures give the answer of one job, in page order.
TEST_F(PagesSite, JobsShareThePictureCacheAndKeepThePageOrder) {
  fs::create_directories(At("many"));
  for (int i = 0; i < 150; ++i) {  // more than one batch
    // Starting at 1000 gives every name four digits, so p1000 to p1149 sort by name in the order
    // of their numbers. The width goes from 1 to 150, so each page has a message of its own and a
    // page out of place shows up.
    WriteBytes(At("many/p" + std::to_string(1000 + i) + ".html"),
               Bytes("<img src=\"../img/a.png\"><img src=\"../img/logo.png\" width=\"" +
                     std::to_string(i + 1) + "\">"));
  }
  // The run with one job is the measure for the other, so the two must have the same arguments
  // apart from the number.
  const TRun one = Pages({"check", "--jobs", "1", At("many")});
  const TRun many = Pages({"check", "--jobs", "8", At("many")});
  EXPECT_EQ(one.Status, 1);
  // Compared whole, since output that is complete but in another order would be wrong too. The
  // summaries on standard error must agree as well.
  EXPECT_EQ(many.Out, one.Out);
  EXPECT_EQ(many.Err, one.Err);
  // The last page, i = 149, has width 150 and so needs the height 150 * 80 / 120 = 100. Finding it
  // proves that the batches after the first were run, which the comparison of two equally short
  // outputs would not.
  EXPECT_NE(one.Out.find("p1149.html:1:25: missing height: ../img/logo.png is 120 x 80, width 150 "
                         "gives height 100"),
            std::string::npos)
      << one.Out.substr(one.Out.size() - 300);
}

}  // namespace
}  // namespace qv::test
