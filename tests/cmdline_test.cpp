/*
 * Checks how a command line becomes words and numbered parameters. The table sends one text at a
 * time through SplitCommandLine and compares the whole word list; the two plain tests build a
 * TCommandLine from a text or from an argument array and read it back by index. Both builders take
 * parameter 0 from a separate path and drop the first word or array element.
 */
#include <gtest/gtest.h>

#include "platform/cmdline.h"

namespace qv {
namespace {

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> words;
};

// gtest picks this overload when it prints the parameter, so a failing case shows its name instead
// of the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, SplitsAsTheStartUpDoes) {
  EXPECT_EQ(SplitCommandLine(GetParam().text), GetParam().words) << GetParam().text;
}

// Quotes only switch separators off and then vanish, so a"b c"d is the single word ab cd, and a
// word left empty is dropped. The NUL case passes the length 8, because a bare literal would
// already end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandLineTest,
    testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"OnlySeparators", " \t\r\n", {}},
                    SplitCase{"Plain", "prog a b", {"prog", "a", "b"}},
                    SplitCase{"RunsOfSeparators",
                              "  prog \t\n a\x01\x1f"
                              "b  ",
                              {"prog", "a", "b"}},
                    SplitCase{"QuotedKeepsBlanks", "prog \"a b\" c", {"prog", "a b", "c"}},
                    SplitCase{"TouchingStretchesJoin", "prog a\"b c\"d", {"prog", "ab cd"}},
                    SplitCase{"EmptyQuotedDoesNotCount", "prog \"\" b", {"prog", "b"}},
                    SplitCase{"TwoEmptyPairsSkipped", "prog \"\"\"\" b", {"prog", "b"}},
                    SplitCase{"PairBeforeWordSkipped", "prog \"\"x", {"prog", "x"}},
                    SplitCase{"PairThenQuoted", "prog \"\"\"a b\"", {"prog", "a b"}},
                    SplitCase{"EmptyStretchInsideWord", "prog a\"\"b", {"prog", "ab"}},
                    SplitCase{"UnterminatedRunsToEnd", "prog \"a  b", {"prog", "a  b"}},
                    SplitCase{"LoneQuoteAtEnd", "prog a \"", {"prog", "a"}},
                    SplitCase{"WindowsPath",
                              "\"C:\\Program Files\\q.exe\" C:\\a\\b.gif",
                              {"C:\\Program Files\\q.exe", "C:\\a\\b.gif"}},
                    SplitCase{"NulEndsTheText", std::string("prog a\0b", 8), {"prog", "a"}},
                    SplitCase{"HighBytesBelongToWords",
                              "prog \xe4\xf6 \xc3\xbc",
                              {"prog", "\xe4\xf6", "\xc3\xbc"}}),
    [](const testing::TestParamInfo<SplitCase>& test) { return test.param.name; });

// q.exe is dropped and the empty pair of quotes makes no word, so pic.gif is parameter 1. The
// count of 2 leaves parameter 0 out.
TEST(CommandLine, FromTextSkipsTheFirstWordAndAnswersEmptyBeyondTheEnd) {
  const TCommandLine cl =
      TCommandLine::FromText("/opt/q/quorvel", "q.exe \"\" pic.gif \"my report.txt\"");
  EXPECT_EQ(cl.ParamStr(0), "/opt/q/quorvel");
  EXPECT_EQ(cl.ParamStr(1), "pic.gif");
  EXPECT_EQ(cl.ParamStr(2), "my report.txt");
  EXPECT_EQ(cl.ParamStr(3), "");
  EXPECT_EQ(cl.ParamStr(-1), "");
  EXPECT_EQ(cl.ParamCount(), 2);
}

// Array elements are words already, so their quotes are ordinary characters.
TEST(CommandLine, FromArgvSkipsEmptyArgumentsAndKeepsQuotes) {
  const char* argv[] = {"quorvel", "", "\"a\".gif", "", "out.txt", nullptr};
  const TCommandLine cl = TCommandLine::FromArgv("/p/quorvel", 5, argv);
  EXPECT_EQ(cl.ParamStr(0), "/p/quorvel");
  EXPECT_EQ(cl.ParamStr(1), "\"a\".gif");
  EXPECT_EQ(cl.ParamStr(2), "out.txt");
  EXPECT_EQ(cl.ParamStr(3), "");
}

}  // namespace
}  // namespace qv
