// quorvel.exe as an editor starts it: a raw command-line text through CreateProcessW, so that the
// program's own reading of GetCommandLineW is what is tested.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/regional.h"
#include "platform/win32/wide.h"
#include "support/files.h"
#include "support/pictures.h"

namespace qv {
namespace {

// A null module handle asks for the running test program itself. The cut keeps the last backslash,
// so callers append a relative path directly; with no backslash at all, npos + 1 wraps to 0 and
// the result is empty.
std::string TestProgramFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::string folder = win32::Utf8(std::wstring_view(path, n));
  return folder.substr(0, folder.rfind('\\') + 1);
}

// QUORVEL_TESTS_TO_TOP leads from the test program's folder to the one that holds quorvel.exe. Its
// forward slashes are turned so that the finished path has a single kind of separator.
std::string BuiltQuorvel() {
  std::string relative = QUORVEL_TESTS_TO_TOP;
  for (char& c : relative) {
    if (c == '/') c = '\\';
  }
  return TestProgramFolder() + relative + "\\quorvel.exe";
}

// A 2 by 2 GIF.
const std::vector<uint8_t> kGif = {'G', 'I', 'F', '8', '9',  'a',  2,    0,   2,    0, 0x80, 0,
                                   0,   0,   0,   0,   0xff, 0xff, 0xff, ',', 0,    0, 0,    0,
                                   2,   0,   2,   0,   0,    2,    2,    'D', 0x0a, 0, ';'};

// The start value differs from the exit codes 0 and 1 that the tests expect, so a program that
// never started cannot pass for one that ended normally.
struct Result {
  DWORD ExitCode = 0xFFFFFFFF;
};

// Starts the program with the command-line text as it stands, in the folder; waits for its end.
Result Start(const std::string& program, const std::string& commandLine,
             const std::string& folder) {
  // CreateProcessW may write into the command-line buffer, hence a string of its own, handed over
  // through data() and not c_str().
  std::wstring text = win32::Wide(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  Result result;
  // The program's path goes in as a separate argument, so Windows does not search the text for it.
  // The text therefore reaches the new process exactly as the test wrote it, quotes and double
  // blanks included.
  if (!CreateProcessW(win32::Wide(program).c_str(), text.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, win32::Wide(folder).c_str(), &startup, &process)) {
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    return result;
  }
  // A program that hangs, for example behind a message box, is ended after 60 seconds. ADD_FAILURE
  // records the failure without returning, so both handles are still closed below.
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    ADD_FAILURE() << "quorvel.exe did not end";
  }
  GetExitCodeProcess(process.hProcess, &result.ExitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

// Splits at CR LF and marks a last piece that lacks it, so that a missing line end fails a
// comparison. "a\r\nb" gives "a" and "b<no CR LF>", "a\r\n" gives just "a", and an empty text
// gives no lines. A lone LF stays inside its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Each test runs a copy of the program in a temporary folder whose name holds a blank. Files
// written beside the program or into the working folder thus land where In() finds them, and a
// path that loses its quotes would break at the blank.
class QuorvelExe : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.Path() + "\\Mit Leer";
    std::filesystem::create_directory(folder_);
    exe_ = folder_ + "\\quorvel.exe";
    // A fatal failure here keeps the test body from running, so no test tries to start a program
    // that was not copied.
    ASSERT_TRUE(CopyFileW(win32::Wide(BuiltQuorvel()).c_str(), win32::Wide(exe_).c_str(), FALSE))
        << BuiltQuorvel();
    test::WriteBytes(folder_ + "\\bild 1.gif", kGif);
    test::WriteBytes(folder_ + "\\bild.bmp", test::MakeBmp(120, 80));
  }
  // Puts the quoted program path first and adds the parameters untouched, so each test does its
  // own quoting. An empty string leaves just the program path and one trailing blank.
  Result Run(const std::string& parameters) {
    return Start(exe_, "\"" + exe_ + "\" " + parameters, folder_);
  }
  std::string In(const std::string& name) const { return folder_ + "\\" + name; }

  test::TempDir dir_;
  std::string folder_;
  std::string exe_;
};

// The two blanks between the quoted parameters are deliberate: they must not count as an empty
// parameter, or the report name would move to third place.
TEST_F(QuorvelExe, QuotedPathsWithBlanksArriveWithoutTheirQuotes) {
  const Result r = Run("\"" + In("bild 1.gif") + "\"  \"" + In("der bericht.txt") + "\"");
  EXPECT_EQ(r.ExitCode, 0u);
  const std::vector<std::string> lines = Lines(test::ReadText(In("der bericht.txt")));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], " width=\"2\" height=\"2\"");
  EXPECT_EQ(lines[2], "Es wurde die Datei \"" + In("bild 1.gif") + "\" analysiert.");
  // The marker holds nothing but one line end. Its path is the report's path up to the last
  // backslash, followed by "dummy.~qv".
  EXPECT_EQ(test::ReadText(In("dummy.~qv")), "\r\n");
}

// The source tree's sample as the Windows side sees it: under wine the Linux root is drive Z:.
std::string SourceSample() {
  std::string path = std::string(QUORVEL_SOURCE_DIR) + "/samples/sample.bmp";
  // "/src/samples/sample.bmp" becomes "Z:\src\samples\sample.bmp" after the loop below; a path
  // that already starts with a drive letter gets no prefix.
  if (path.front() == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

TEST_F(QuorvelExe, TheSampleMeasuresAsOnLinux) {
  // The bare report name resolves against the working folder, which Start sets to the fixture's
  // folder.
  EXPECT_EQ(Run("\"" + SourceSample() + "\" sample.txt").ExitCode, 0u);
  EXPECT_EQ(Lines(test::ReadText(In("sample.txt"))).at(0), " width=\"12\" height=\"8\"");
}

TEST_F(QuorvelExe, AnEmptyQuotedParameterDoesNotCount) {
  // Were the empty pair counted, it would be the picture and bild.bmp the report. The size 120 by
  // 80 in out.txt shows that both names moved up one place.
  const Result r = Run("\"\" bild.bmp out.txt");
  EXPECT_EQ(r.ExitCode, 0u);
  EXPECT_EQ(Lines(test::ReadText(In("out.txt"))).at(0), " width=\"120\" height=\"80\"");
  // A bare report name: the marker follows the whole name.
  EXPECT_EQ(test::ReadText(In("out.txtdummy.~qv")), "\r\n");
  EXPECT_FALSE(test::Exists(In("dummy.~qv")));
}

TEST_F(QuorvelExe, TheMarkerFollowsTheBackslashes) {
  // The folder is made first because the program is not expected to create it: a report in a
  // missing folder ends with exit code 1.
  std::filesystem::create_directory(In("dir"));
  // A full path: the marker lies in the report's folder.
  EXPECT_EQ(Run("bild.bmp \"" + In("dir\\out.txt") + "\"").ExitCode, 0u);
  EXPECT_EQ(test::ReadText(In("dir\\dummy.~qv")), "\r\n");
  // Forward slashes are ordinary characters: the marker is appended to the whole report path.
  std::string slashed = In("dir\\slash.txt");
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  EXPECT_EQ(Run("bild.bmp \"" + slashed + "\"").ExitCode, 0u);
  // Windows itself accepts forward slashes, so the report still lands in dir. Just the search for
  // the last backslash finds none, which leaves "dummy.~qv" glued to the file name.
  EXPECT_EQ(Lines(test::ReadText(In("dir\\slash.txt"))).at(0), " width=\"120\" height=\"80\"");
  EXPECT_EQ(test::ReadText(In("dir\\slash.txtdummy.~qv")), "\r\n");
}

TEST_F(QuorvelExe, WithoutParametersTheMarkerLiesBesideTheProgram) {
  // This run must come before the one with a picture: that one creates quorvel.txt, whose absence
  // is checked here.
  EXPECT_EQ(Run("").ExitCode, 0u);
  EXPECT_FALSE(test::Exists(In("quorvel.txt")));
  EXPECT_EQ(test::ReadText(In("dummy.~qv")), "\r\n");
  // Only a picture: the report is the program's path less ".exe", then ".txt".
  EXPECT_EQ(Run("bild.bmp").ExitCode, 0u);
  EXPECT_EQ(Lines(test::ReadText(In("quorvel.txt"))).at(0), " width=\"120\" height=\"80\"");
}

TEST_F(QuorvelExe, AReportThatCannotBeWrittenEndsWithExitCode1) {
  // Three different reasons to fail: a folder that does not exist, a path that is itself a folder,
  // and a network share that cannot be reached.
  for (const std::string& report :
       {In("missing\\out.txt"), folder_, std::string("\\\\server\\share\\out.txt")}) {
    EXPECT_EQ(Run("bild.bmp \"" + report + "\"").ExitCode, 1u) << report;
  }
}

TEST_F(QuorvelExe, GermanSettingsShapeTheDateLine) {
  // The child process reads the same user's settings as this one, so they can be checked here to
  // decide whether the German date form is to be expected.
  if (RegionalSettingsFromEnvironment().ShortDateFormat != "dd.MM.yyyy") {
    GTEST_SKIP() << "the user has other settings";
  }
  SYSTEMTIME before{};
  GetLocalTime(&before);
  ASSERT_EQ(Run("bild.bmp out.txt").ExitCode, 0u);
  // The line needs a name of its own because the match results keep iterators into it.
  const std::string line = Lines(test::ReadText(In("out.txt"))).at(1);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      line, m,
      std::regex("Diese Datei wurde am (\\d\\d)\\.(\\d\\d)\\.(\\d{4}) um \\d\\d:\\d\\d:\\d\\d mit "
                 "\"Quorvel\" erstellt\\.")))
      << line;
  // Day, month and time are checked for their digits alone; the year is also compared with the
  // clock read before the start.
  EXPECT_EQ(std::stoi(m[3].str()), before.wYear);  // the run lasts less than a day
}

TEST_F(QuorvelExe, ErrorTextsCarryTheSystemsCodes) {
  const struct {
    std::string report;
    const char* message;
  } cases[] = {
      {In("missing\\out.txt"), "Ung\xc3\xbcltiger Dateiname."},
      {folder_, "Dateizugriff verweigert."},
  };
  for (const auto& c : cases) {
    // Runs the program's logic inside the test process, because the text of a child's message box
    // could not be read. The callback stores title and text in box, joined by "|".
    TSystemClock clock;
    std::string box;
    TRunEnvironment environment{
        TCommandLine::FromText(exe_, "quorvel bild.bmp \"" + c.report + "\""), clock,
        RegionalSettingsFromEnvironment(), nullptr,
        [&](const std::string& title, const std::string& text) { box = title + "|" + text; }};
    EXPECT_EQ(RunQuorvel(environment), 1);
    // The code position in the message differs between builds and runs, so it is masked before the
    // comparison.
    EXPECT_EQ(test::MaskCodePosition(box),
              std::string("Anwendungsfehler|Exception EInOutError in Modul quorvel.exe bei "
                          "XXXXXXXX.\n") +
                  c.message)
        << c.report;
  }
}

std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040704E4\\") + name;
  if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || length == 0) return L"";
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(QuorvelExeProgram, CarriesItsVersionInformation) {
  const std::wstring exe = win32::Wide(BuiltQuorvel());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The call sets fixed to a place inside info, so info must stay alive and unchanged while the
  // fields are read.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The upper 16 bits hold the major number and the lower 16 the minor one: 0x00010000 is 1.0. The
  // LS half holds the last two numbers, both 0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(VersionString(info, L"FileVersion"), L"1.0.0.0");
  EXPECT_EQ(VersionString(info, L"ProductVersion"), L"1.0.0.0");
  EXPECT_EQ(VersionString(info, L"ProductName"), L"Quorvel");
  EXPECT_EQ(VersionString(info, L"InternalName"), L"Quorvel");
  EXPECT_EQ(VersionString(info, L"FileDescription"),
            L"Parameter1 = Bilddatei (*.gif,*.jpg,*.bmp)  Parameter2 = Ausgabedatei");
}

// The subsystem field of the program's PE header.
WORD Subsystem(const std::string& program) {
  const std::string bytes = test::ReadText(program);
  // The DOS header is 0x40 bytes long and its last four bytes, at 0x3C, give the offset of the PE
  // signature. A shorter file yields 0, which matches neither subsystem the test expects.
  if (bytes.size() < 0x40) return 0;
  uint32_t pe = 0;
  std::memcpy(&pe, bytes.data() + 0x3C, 4);
  // Signature (4), file header (20), then the optional header with the subsystem at 68.
  const size_t at = size_t{pe} + 4 + 20 + 68;
  // With the signature at 0x80 the field lies at 128 + 92 = 220, so the file must have at least
  // 222 bytes. The offset 68 holds for 32-bit and 64-bit programs alike.
  if (at + 2 > bytes.size()) return 0;
  WORD subsystem = 0;
  std::memcpy(&subsystem, bytes.data() + at, 2);
  return subsystem;
}

std::string BuiltInspect() {
  const std::string quorvel = BuiltQuorvel();
  return quorvel.substr(0, quorvel.rfind('\\')) + "\\tools\\quorvel-inspect.exe";
}

// Windows opens no console window for a GUI program, which matters when an editor starts it; the
// inspector needs a console for its printed JSON.
TEST(QuorvelExeProgram, QuorvelIsAWindowProgramAndInspectAConsoleOne) {
  EXPECT_EQ(Subsystem(BuiltQuorvel()), IMAGE_SUBSYSTEM_WINDOWS_GUI);
  EXPECT_EQ(Subsystem(BuiltInspect()), IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

// Exit code 0: the picture loaded, so its name arrived whole; also one outside every ANSI code
// page.
TEST(QuorvelExeProgram, InspectOpensEveryFileName) {
  test::TempDir dir;
  for (const char* name : {"bild 1.gif", "bild-\xc3\xbc.gif", "\xe5\x9b\xbe-\xce\xb1.gif"}) {
    test::WriteBytes(dir / name, kGif);
    // The first word merely fills the place of the program name, which the inspector's parser
    // skips. The inspector ends with 1 if a file does not load and with 2 for a command line it
    // rejects.
    const Result r = Start(BuiltInspect(), "quorvel-inspect \"" + (dir / name) + "\"", dir.Path());
    EXPECT_EQ(r.ExitCode, 0u) << name;
  }
}

}  // namespace
}  // namespace qv
