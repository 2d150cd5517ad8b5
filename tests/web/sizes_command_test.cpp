// quorvel-pages sizes: one JSON line per file, in order, the exit code, and the usage errors.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pages/program.h"
#include "platform/file_system.h"
#include "support/files.h"
#include "support/gif_builder.h"
#include "support/web_pictures.h"

namespace qv::test {
namespace {

// What one run left behind: the exit status and the text of each stream, kept apart so that a test
// can require one of them to be empty.
struct TRun {
  int Status;
  std::string Out, Err;
};

// Calls the tool's entry point inside the test process, with string streams in place of the real
// ones. The list is taken by value because the subcommand is put in front of it; callers pass only
// what follows "sizes".
TRun Sizes(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "sizes");
  std::istringstream in;
  std::ostringstream out, err;
  const int status = pages::RunQuorvelPages(arguments, {in, out, err, false});
  return {status, out.str(), err.str()};
}

TEST(SizesCommand, OneLinePerFileInOrderAndExitOneWhenAnyHasNoSize) {
  TempDir dir;
  // A name that JSON must escape: quotes and a tab where names may hold them (not on Windows).
  const std::string name = sys::kWindowsPathRules ? "say \u00e9\u00e9.svg" : "say \"hi\"\t.svg";
  const std::string png = dir.Path() + "/a.png", svg = dir.Path() + "/" + name;
  WriteBytes(png, Png(120, 80));
  // There is no width or height here, only a 4:1 viewBox, so the size expected below is the
  // default width of 300 and a height of 300 / 4 = 75.
  WriteBytes(svg, Bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 1\"/>"));
  const std::string missing = dir.Path() + "/missing.gif";
  // The missing file stands between two good ones, so the run must go on after a failure and keep
  // its line in second place.
  const TRun run = Sizes({png, missing, svg});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "");
  std::istringstream lines(run.Out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line,
            "{\"file\": \"" + png + "\", \"format\": \"png\", \"width\": 120, \"height\": 80}");
  std::getline(lines, line);
  // A file that cannot be opened is reported as a JSON line among the results, while the error
  // stream stays empty.
  EXPECT_EQ(line, "{\"file\": \"" + missing +
                      "\", \"format\": \"unknown\", \"status\": \"unreadable\", \"reason\": "
                      "\"cannot-open\", \"error\": \"cannot open the file\"}");
  std::getline(lines, line);
  EXPECT_EQ(line,
            "{\"file\": \"" + dir.Path() +
                (sys::kWindowsPathRules ? "/say \u00e9\u00e9.svg" : "/say \\\"hi\\\"\\u0009.svg") +
                "\", \"format\": \"svg\", \"width\": 300, \"height\": 75}");
  // Three files give three lines and nothing after them.
  EXPECT_FALSE(std::getline(lines, line));
  EXPECT_EQ(Sizes({png, svg}).Status, 0);
}

TEST(SizesCommand, DecodeSaysWhetherAllPixelsCame) {
  TempDir dir;
  const std::string whole = dir.Path() + "/whole.png", cut = dir.Path() + "/cut.png";
  WriteBytes(whole, Png(3, 2));
  // The header still says 3 x 2, but the IDAT data is no zlib stream: the size can be read and the
  // pixels cannot.
  TFile damaged =
      Join({PngSignature(), PngIhdr(3, 2), PngChunk("IDAT", Bytes("garbage")), PngIend()});
  WriteBytes(cut, damaged);
  const TRun run = Sizes({"--decode", whole, cut});
  // A failed decode does not change the exit status, since both files have a size.
  EXPECT_EQ(run.Status, 0);
  EXPECT_NE(run.Out.find("\"width\": 3, \"height\": 2, \"decoded\": true}\n"), std::string::npos);
  // The text searched for stops before libspng's error number, so the test does not depend on its
  // value.
  EXPECT_NE(run.Out.find("\"decoded\": false, \"decode_problem\": \"damaged\", \"decode_error\": "
                         "\"the decoder gives up on damaged data (libspng error "),
            std::string::npos)
      << run.Out;
}

TEST(SizesCommand, JobsKeepTheOrder) {
  TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 700; ++i) {  // more than one batch
    files.push_back(dir.Path() + "/p" + std::to_string(i) + ".gif");
    // Frames with pixels and extensions, so that decoding runs the LZW decoder and reads the
    // extension registries on every job.
    const auto width = static_cast<uint16_t>(i + 1);
    // Widths run from 1 to 700, a different one for each file, so a result printed in the wrong
    // place changes the output.
    WriteBytes(files.back(), TwoColorScreen(width, 3)
                                 .GraphicControl(0, 10, 0)
                                 .LoopExtension(0)
                                 .Image(width, 3)
                                 .Trailer()
                                 .Bytes());
  }
  std::vector<std::string> one = files, many = files;
  one.insert(one.begin(), {"--jobs", "1"});
  many.insert(many.begin(), {"--jobs", "7"});
  // The run with one job is the reference that the run with seven must match byte for byte.
  const TRun single = Sizes(one), parallel = Sizes(many);
  EXPECT_EQ(single.Status, 0);
  EXPECT_EQ(single.Out, parallel.Out);
  // Decoding too: the GIF reader on several threads.
  one.insert(one.begin(), "--decode");
  many.insert(many.begin(), "--decode");
  EXPECT_EQ(Sizes(one).Out, Sizes(many).Out);
  EXPECT_NE(single.Out.find("/p699.gif\", \"format\": \"gif\", \"width\": 700, \"height\": 3}\n"),
            std::string::npos);
}

TEST(SizesCommand, UsageErrorsExitTwo) {
  // In turn: no arguments, an option but no file, zero jobs, a missing job count, and an unknown
  // option.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {}, {"--decode"}, {"--jobs", "0", "a.png"}, {"--jobs"}, {"--frobnicate", "a.png"}}) {
    const TRun run = Sizes(arguments);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("usage: quorvel-pages sizes"), std::string::npos);
  }
  // After "--" a name that begins with a dash is a file.
  EXPECT_EQ(Sizes({"--", "-missing.png"}).Status, 1);
}

}  // namespace
}  // namespace qv::test
