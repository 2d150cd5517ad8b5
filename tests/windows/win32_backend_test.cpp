// The Win32 back end against the system itself: files, text, regional settings, screen, GDI.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/cmdline.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/palette.h"
#include "platform/regional.h"
#include "platform/screen.h"
#include "platform/text_file.h"
#include "platform/win32/wide.h"
#include "support/files.h"

namespace qv {
namespace {

// Another opening of the file, as another program would try it.
bool OpensFor(const std::string& path, DWORD access) {
  // Both sharing flags are needed: Windows also refuses an opening that does not tolerate the
  // access others already hold. Without FILE_SHARE_WRITE, even reading beside an open report
  // writer would fail. A refusal thus comes from the first opener's sharing mode.
  HANDLE h = CreateFileW(win32::Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

TEST(Win32Files, PicturesOpenWithReadSharingOnlyWhateverTheirName) {
  test::TempDir dir;
  // A name in and one outside any ANSI code page.
  for (const char* name : {"bild-\xc3\xbc.gif", "\xe5\x9b\xbe-\xce\xb1.gif"}) {
    const std::string path = dir / name;
    test::WriteText(path, "GIF89a");
    // The stream stays open until the end of the loop body, so both OpensFor calls below meet its
    // sharing mode.
    TFileStream stream(path);
    EXPECT_EQ(stream.Size(), 6) << name;
    char bytes[6] = {};
    EXPECT_EQ(stream.Read(bytes, 6), 6);
    EXPECT_EQ(std::string(bytes, 6), "GIF89a");
    EXPECT_TRUE(OpensFor(path, GENERIC_READ)) << "others may read";
    EXPECT_FALSE(OpensFor(path, GENERIC_WRITE)) << "others may not write";
  }
}

TEST(Win32Files, OnlyFilesOnDiskOpenAsPictures) {
  test::TempDir dir;
  // NUL is a device that Windows opens without complaint, so a successful opening alone is not
  // enough to accept a name as a picture.
  for (const std::string& path : {dir.Path(), dir / "missing.gif", std::string("NUL"),
                                  std::string("\\\\.\\pipe\\quorvel-none")}) {
    EXPECT_THROW(TFileStream stream(path), EFOpenError) << path;
  }
}

// Turns the outcome of opening a report into a number: the exception's code, or 0 when the file
// opened. Exceptions of other types pass through and fail the test.
int OpenError(const std::string& path) {
  TTextFileWriter writer;
  try {
    writer.Open(path);
  } catch (const EInOutError& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST(Win32Files, ReportErrorsAreTheSystemsCodes) {
  test::TempDir dir;
  // The Win32 codes are 3 for a path not found, 5 for access denied and, below, 32 for a sharing
  // violation.
  EXPECT_EQ(OpenError(dir / "missing\\report.txt"), 3);
  EXPECT_EQ(OpenError(dir.Path()), 5);
  // Held open by another program that shares nothing.
  const std::string held = dir / "held.txt";
  // Share mode 0 shuts out every other opening as long as the handle lives, so it is closed after
  // the check.
  HANDLE h = CreateFileW(win32::Wide(held).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenError(held), 32);
  CloseHandle(h);
  // Code 32 has no wording of its own and falls back to the general text with the number; code 3
  // has one.
  EXPECT_EQ(InOutErrorMessage(32), "E/A-Fehler 32");
  EXPECT_EQ(InOutErrorMessage(3), "Ung\xc3\xbcltiger Dateiname");
}

TEST(Win32Files, ReportIsAnsiTextThatOthersMayReadWhileOpen) {
  test::TempDir dir;
  const std::string path = dir / "bericht-\xce\xb1.txt";
  // The older text is longer than the new one, so leftovers would show in the comparison if Open
  // did not empty the file.
  test::WriteText(path, "an older, longer report");
  TTextFileWriter writer;
  writer.Open(path);
  EXPECT_TRUE(OpensFor(path, GENERIC_READ));
  EXPECT_FALSE(OpensFor(path, GENERIC_WRITE));
  writer.WriteLine("Gr\xc3\xbc\xc3\x9f \xe5\x9b\xbe");
  writer.Close();
  // The characters as the ANSI code page has them; one it lacks is the default character.
  char expected[64] = {};
  const wchar_t text[] = L"Gr\u00fc\u00df \u56fe";
  // The expected bytes come from Windows' own conversion, so the test holds under any ANSI code
  // page. The length -1 includes the closing null in n, hence a result above 1 means that at least
  // one character was converted.
  const int n =
      WideCharToMultiByte(CP_ACP, 0, text, -1, expected, sizeof expected, nullptr, nullptr);
  ASSERT_GT(n, 1);
  EXPECT_EQ(test::ReadText(path), std::string(expected) + "\r\n");
  // In code page 1252 the two German letters are the single bytes FC and DF, and the Chinese
  // character becomes a question mark.
  if (GetACP() == 1252) {
    EXPECT_EQ(test::ReadText(path), "Gr\xfc\xdf ?\r\n");
  }
}

TEST(Win32Files, DiscardRemovesTheHalfWrittenFileWhateverItsName) {
  test::TempDir dir;
  const std::string path = dir / "\xe5\x9b\xbe.~qv";
  TTextFileWriter writer;
  writer.Open(path);
  writer.WriteLine("");
  EXPECT_TRUE(test::Exists(path));
  // Discard is called on a writer that is still open: it must let go of the file and delete it by
  // its Unicode name.
  writer.Discard();
  EXPECT_FALSE(test::Exists(path));
  writer.Discard();  // nothing left to remove: still quiet
}

TEST(Win32CommandLine, ProgramPathIsTheModulesFullPath) {
  // With no argv[0] to go by, the path has to come from the system. A full path such as "C:\..."
  // has ":\" at index 1.
  const std::string path = ProgramFullPath(nullptr);
  ASSERT_GT(path.size(), 3u);
  EXPECT_EQ(path.substr(1, 2), ":\\");
  EXPECT_NE(path.find("quorvel_tests.exe"), std::string::npos);
}

TEST(Win32RegionalSettings, GermanSettingsGiveGermanDateAndTime) {
  const TRegionalSettings s = RegionalSettingsFromEnvironment();
  if (s.ShortDateFormat != "dd.MM.yyyy") GTEST_SKIP() << "the user has other settings";
  TDateTime t;
  t.Year = 2026;
  // 18 December 2026 is a Friday, day 5. The one-digit hour, minute and second show the leading
  // zeros, and hour 21 further down shows the 24-hour clock.
  t.Month = 12;
  t.Day = 18;
  t.Hour = 9;
  t.Minute = 5;
  t.Second = 3;
  t.DayOfWeek = 5;
  EXPECT_EQ(FormatShortDate(s, t), "18.12.2026");
  EXPECT_EQ(FormatLongTime(s, t), "09:05:03");
  t.Hour = 21;
  EXPECT_EQ(FormatLongTime(s, t), "21:05:03");
}

TEST(Win32Screen, ComesFromTheScreenAndTheSystemMetrics) {
  // Depth, planes and resolution depend on the machine, so they are just required to be positive;
  // the icon size can be compared with the system's own answer.
  EXPECT_GT(screen::BitsPerPixel, 0);
  EXPECT_GT(screen::ColorPlanes, 0);
  EXPECT_GT(screen::LogicalPixelsPerInch, 0);
  EXPECT_EQ(screen::IconWidth, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(screen::IconHeight, GetSystemMetrics(SM_CYICON));
}

TEST(Win32Palettes, AreGdiPalettes) {
  // The count is compared with this starting value and not with 0, so palettes that other code
  // keeps alive do not disturb the test.
  const int live = LivePaletteCount();
  TLogPalette palette;
  palette.Entries = {{1, 2, 3, 0}, {250, 251, 252, 0}};
  const TPaletteHandle handle = NewPalette(palette);
  ASSERT_NE(handle, 0u);
  // The handle's value is the GDI handle itself, so GDI can be asked directly what it refers to
  // and which colours it holds.
  const auto gdi = reinterpret_cast<::HPALETTE>(handle);
  EXPECT_EQ(GetObjectType(gdi), static_cast<DWORD>(OBJ_PAL));
  PALETTEENTRY entries[2] = {};
  ASSERT_EQ(GetPaletteEntries(gdi, 0, 2, entries), 2u);
  EXPECT_EQ(entries[1].peRed, 250);
  EXPECT_EQ(entries[1].peBlue, 252);
  EXPECT_EQ(PaletteFromHandle(handle)->Entries.size(), 2u);
  EXPECT_EQ(LivePaletteCount(), live + 1);
  FreePalette(handle);
  // GetObjectType gives 0 for a handle that is no longer valid, which proves that the GDI object
  // was deleted and not just dropped from the count.
  EXPECT_EQ(GetObjectType(gdi), 0u);
  EXPECT_EQ(LivePaletteCount(), live);

  const TPaletteHandle halftone = NewHalftonePalette();
  ASSERT_NE(halftone, 0u);
  EXPECT_EQ(GetObjectType(reinterpret_cast<::HPALETTE>(halftone)), static_cast<DWORD>(OBJ_PAL));
  EXPECT_GE(PaletteFromHandle(halftone)->Entries.size(), 20u);
  FreePalette(halftone);
  EXPECT_EQ(LivePaletteCount(), live);
}

}  // namespace
}  // namespace qv
