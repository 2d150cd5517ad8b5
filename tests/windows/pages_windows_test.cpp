// quorvel-pages on Windows' files: paths by Windows' rules, names in any script from the wide
// command line, long paths, attributes and the security descriptor kept by the replace, pages
// that are read-only or held open by another program, and the page's bytes kept as they are.

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pages/program.h"
#include "platform/file_replace.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/system.h"
#include "platform/win32/wide.h"
#include "support/files.h"
#include "support/web_pictures.h"
#include "web/pages_site.h"

namespace qv::test {
namespace {

TEST(WindowsPaths, RootsSeparatorsAndNormalForms) {
  struct TCase {
    const char* Path;
    size_t Root;
    const char* Parent;
    const char* Normal;
  };
  const TCase cases[] = {
      {"C:\\site\\sub\\..\\a.html", 3, "C:\\site\\sub\\..", "C:\\site\\a.html"},
      {"C:/site/./a.html", 3, "C:/site/.", "C:/site/a.html"},
      {"C:a.html", 2, "C:", "C:a.html"},
      {"\\\\server\\share\\site\\a.html", 15, "\\\\server\\share\\site",
       "\\\\server\\share\\site\\a.html"},
      {"\\\\server\\share\\..\\a.html", 15, "\\\\server\\share\\..", "\\\\server\\share\\a.html"},
      {"\\\\?\\C:\\long\\a.html", 7, "\\\\?\\C:\\long", "\\\\?\\C:\\long\\a.html"},
      {"\\\\?\\UNC\\server\\share\\a.html", 21, "\\\\?\\UNC\\server\\share\\",
       "\\\\?\\UNC\\server\\share\\a.html"},
      {"site\\sub/../img/a.png", 0, "site\\sub/../img", "site\\img\\a.png"},
      {"..\\a.html", 0, "..", "..\\a.html"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(PathRootLength(c.Path), c.Root);
    EXPECT_EQ(ParentFolder(c.Path), c.Parent);
    EXPECT_EQ(LexicallyNormal(c.Path), c.Normal);
  }
  EXPECT_TRUE(IsAbsolutePath("C:\\a"));
  EXPECT_TRUE(IsAbsolutePath("\\\\server\\share\\a"));
  EXPECT_FALSE(IsAbsolutePath("C:a"));
  EXPECT_FALSE(IsAbsolutePath("\\a"));
  // The separator a folder uses is the one a name joins with.
  EXPECT_EQ(JoinPath("C:\\site", "a.html"), "C:\\site\\a.html");
  EXPECT_EQ(JoinPath("C:/site", "a.html"), "C:/site/a.html");
  EXPECT_EQ(JoinPath(".", "a.html"), ".\\a.html");
  EXPECT_EQ(RelativePath("C:\\Site\\sub\\a.html", "c:\\site"), "sub/a.html");
  EXPECT_EQ(RelativePath("D:\\a.html", "C:\\site"), std::nullopt);
}

// A file's access list in the security descriptor language ("D:P(A;;FA;;;WD)").
std::wstring AccessList(const std::wstring& path) {
  DWORD needed = 0;
  GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<BYTE> descriptor(needed);
  wchar_t* text = nullptr;
  if (needed == 0 ||
      !GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                        &needed) ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return {};
  }
  std::wstring list(text);
  LocalFree(text);
  return list;
}

// The site of the page tests, with Windows' own cases.
class PagesOnWindows : public PagesSite {
 protected:
  std::wstring Wide(const std::string& name) const { return win32::SystemPath(At(name)); }
};

// Names in Greek and in Chinese, from the wide command line of quorvel-pages.exe, with
// backslashes; its output in a pipe is UTF-8 and names the page as it was given.
TEST_F(PagesOnWindows, NamesInAnyScriptArriveFromTheCommandLine) {
  const std::string folder =
      At("\xCE\xB5\xCE\xB9\xCE\xBA\xCF\x8C\xCE\xBD\xCE\xB5\xCF\x82");  // εικόνες
  ASSERT_EQ(sys::CreateFolders(folder), 0);
  WriteBytes(folder + "/\xE5\x9B\xBE.png", Png(9, 4));  // 图.png
  const std::string page = folder + "\\\xCF\x83\xCE\xB5\xCE\xBB\xCE\xAF\xCE\xB4\xCE\xB1.html";
  WriteBytes(page, Bytes("<img src=\"\xE5\x9B\xBE.png\">"));
  // The built quorvel-pages.exe, from the test program's folder (tests/windows/).
  wchar_t self[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::string exe = win32::Utf8(std::wstring_view(self, n));
  exe = exe.substr(0, exe.rfind('\\') + 1) + "..\\..\\pages\\quorvel-pages.exe";
  std::string output;
  const int status = sys::RunProgram({exe, "check", page}, 60, output);
  EXPECT_EQ(status, 1) << output;
  EXPECT_EQ(output, page + ":1:1: missing width and height: \xE5\x9B\xBE.png is 9 x 4\n");
}

// Past MAX_PATH: read, measured and fixed.
TEST_F(PagesOnWindows, LongPathsAreReadAndFixed) {
  std::string folder = At("");
  while (folder.size() < 300) folder += "a-folder-with-a-long-name-of-forty-chars/";
  folder.pop_back();
  ASSERT_EQ(sys::CreateFolders(folder), 0);
  const std::string picture = folder + "/p.png", page = folder + "/page.html";
  const TFile png = Png(5, 3);
  const std::string_view pngBytes(reinterpret_cast<const char*>(png.data()), png.size());
  ASSERT_EQ(ReplaceFileBytes(picture, pngBytes).FailedStep, TReplaceOutcome::TStep::None);
  ASSERT_EQ(ReplaceFileBytes(page, "<img src=\"p.png\">").FailedStep, TReplaceOutcome::TStep::None);
  const TRun run = Pages({"fix", page});
  EXPECT_EQ(run.Status, 0) << run.Err;
  std::string bytes;
  ASSERT_EQ(ReadWholeFile(page, 1000, bytes), 0);
  EXPECT_EQ(bytes, "<img src=\"p.png\" width=\"5\" height=\"3\">");
  const TRun walk = Pages({"check", At("")});
  EXPECT_EQ(walk.Status, 0) << walk.Err;
  // The temporary folder's removal goes by the short names; this one needs the long form.
  std::error_code ignored;
  std::wstring first = win32::Wide(At("a-folder-with-a-long-name-of-forty-chars"));
  std::replace(first.begin(), first.end(), L'/', L'\\');
  wchar_t full[MAX_PATH * 2];
  const DWORD n = GetFullPathNameW(first.c_str(), MAX_PATH * 2, full, nullptr);
  std::filesystem::remove_all(std::filesystem::path(L"\\\\?\\" + std::wstring(full, n)), ignored);
}

// The replace keeps the page's attributes and its security descriptor; CR LF and the bytes of a
// windows-1252 page stay as they were around the edit.
TEST_F(PagesOnWindows, TheReplaceKeepsAttributesAccessAndBytes) {
  const std::string page =
      "<meta charset=\"windows-1252\">\r\n<p>caf\xE9</p>\r\n<img src=\"img/a.png\">\r\n";
  WriteBytes(At("a.html"), Bytes(page));
  ASSERT_TRUE(
      SetFileAttributesW(Wide("a.html").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // An access list of its own: everyone may read, nothing inherited.
  const wchar_t* sddl = L"D:P(A;;FA;;;WD)";
  PSECURITY_DESCRIPTOR wanted = nullptr;
  // Where the system keeps such a list (wine answers its own, from the file's mode bits).
  const bool haveAcl =
      ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &wanted,
                                                           nullptr) &&
      SetFileSecurityW(Wide("a.html").c_str(), DACL_SECURITY_INFORMATION, wanted) &&
      AccessList(Wide("a.html")) == sddl;
  if (wanted != nullptr) LocalFree(wanted);
  const TRun run = Pages({"fix", At("a.html")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadText(At("a.html")),
            "<meta charset=\"windows-1252\">\r\n<p>caf\xE9</p>\r\n<img src=\"img/a.png\" "
            "width=\"3\" height=\"2\">\r\n");
  EXPECT_EQ(
      GetFileAttributesW(Wide("a.html").c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
      DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE});
  if (haveAcl) {
    EXPECT_EQ(AccessList(Wide("a.html")), sddl);
  }
}

// A read-only page and a page another program holds open: each a clear error, the page as it
// was, no file left beside it; the other pages are fixed, and the run ends with exit code 2.
TEST_F(PagesOnWindows, ReadOnlyAndHeldPagesStayAsTheyWere) {
  const std::string page = "<img src=\"img/a.png\">";
  for (const char* name : {"read-only.html", "held.html", "locked.html", "b.html"}) {
    WriteBytes(At(name), Bytes(page));
  }
  ASSERT_TRUE(SetFileAttributesW(Wide("read-only.html").c_str(), FILE_ATTRIBUTE_READONLY));
  // A viewer that lets others read but not write or delete, and an editor that shares nothing.
  const HANDLE held = CreateFileW(Wide("held.html").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  const HANDLE locked = CreateFileW(Wide("locked.html").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  const TRun run =
      Pages({"fix", At("read-only.html"), At("held.html"), At("locked.html"), At("b.html")});
  CloseHandle(held);
  CloseHandle(locked);
  SetFileAttributesW(Wide("read-only.html").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find(At("read-only.html") + ": not fixed: the page is read-only"),
            std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find(At("held.html") + ": cannot replace the page: "), std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find(At("locked.html") + ": cannot read: "), std::string::npos) << run.Err;
  for (const char* name : {"read-only.html", "held.html", "locked.html"}) {
    EXPECT_EQ(ReadText(At(name)), page) << name;
  }
  EXPECT_EQ(ReadText(At("b.html")), "<img src=\"img/a.png\" width=\"3\" height=\"2\">");
  std::vector<sys::TFolderEntry> entries;
  ASSERT_EQ(sys::ListFolder(At(""), entries), 0);
  for (const sys::TFolderEntry& entry : entries) {
    EXPECT_EQ(entry.Name.find(".quorvel-"), std::string::npos) << entry.Name;
  }
}

// The walk takes .html, .htm and .xhtml in any case, and enters neither hidden folders nor links
// to folders (where the system lets a test make one).
TEST_F(PagesOnWindows, TheWalkLeavesHiddenAndLinkedFoldersOut) {
  for (const char* folder : {"site", "site/Hidden", "site/deep", "elsewhere"}) {
    ASSERT_EQ(sys::CreateFolders(At(folder)), 0);
  }
  ASSERT_TRUE(SetFileAttributesW(Wide("site/Hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
  WriteBytes(At("site/Hidden/h.html"), Bytes("<img src=\"nothing.png\">"));
  WriteBytes(At("elsewhere/e.html"), Bytes("<img src=\"nothing.png\">"));
  WriteBytes(At("site/deep/X.XHTML"), Bytes("<img src=\"../../img/a.png\">"));
  CreateSymbolicLinkW(Wide("site/linked").c_str(), Wide("elsewhere").c_str(),
                      SYMBOLIC_LINK_FLAG_DIRECTORY);
  const TRun run = Pages({"check", At("site")});
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_EQ(run.Out, At("site") +
                         "/deep/X.XHTML:1:1: missing width and height: "
                         "../../img/a.png is 3 x 2\n");
}

// CI formats name pages relative to the current folder, with forward slashes.
TEST_F(PagesOnWindows, CiFormatsUseForwardSlashesRelativeToTheCurrentFolder) {
  ASSERT_EQ(sys::CreateFolders(At("site\\sub")), 0);
  WriteBytes(At("site/sub/a.html"), Bytes("<img src=\"../../img/a.png\">"));
  wchar_t before[MAX_PATH * 4];
  GetCurrentDirectoryW(MAX_PATH * 4, before);
  ASSERT_TRUE(SetCurrentDirectoryW(Wide("").c_str()));
  const TRun github = Pages({"check", "--format", "github", "site\\sub\\a.html"});
  const TRun sarif = Pages({"check", "--format", "sarif", At("site\\sub\\a.html")});
  SetCurrentDirectoryW(before);
  EXPECT_EQ(github.Out.rfind("::error file=site/sub/a.html,line=1,col=1,", 0), 0u) << github.Out;
  EXPECT_NE(sarif.Out.find("\"uri\": \"site/sub/a.html\""), std::string::npos) << sarif.Out;
}

// The configuration found above the current folder, whose path Windows gives with backslashes:
// its globs still match the pages.
TEST_F(PagesOnWindows, TheConfigurationFoundFromTheCurrentFolderIgnoresItsGlobs) {
  ASSERT_EQ(sys::CreateFolders(At("site/drafts")), 0);
  WriteBytes(At("site/drafts/d.html"), Bytes("<img src=\"../../img/a.png\">"));
  WriteBytes(At("site/p.html"), Bytes("<img src=\"../img/a.png\" width=\"3\" height=\"2\">"));
  WriteBytes(At("quorvel-pages.toml"), Bytes("[ignore]\npages = [\"site/drafts/**\"]\n"));
  wchar_t before[MAX_PATH * 4];
  GetCurrentDirectoryW(MAX_PATH * 4, before);
  ASSERT_TRUE(SetCurrentDirectoryW(Wide("site").c_str()));
  const TRun run = Pages({"check", "."});
  SetCurrentDirectoryW(before);
  EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_EQ(run.Out.find("d.html"), std::string::npos) << run.Out;
}

}  // namespace
}  // namespace qv::test
