/*
 * Converts text from a named encoding to UTF-8 by way of UTF-16, appending the result to the
 * caller's string. The table turns the name into a code page, and the system does the conversion.
 * When DecodeToUtf8 returns false, the string is as it was before.
 */
#include <windows.h>

#include "platform/system.h"
#include "platform/win32/wide.h"

namespace qv::sys {
namespace {

// The Windows code page of each WHATWG encoding that Windows converts.
struct TCodePage {
  std::string_view Encoding;
  UINT CodePage;
};
constexpr TCodePage kCodePages[] = {
    {"IBM866", 866},
    {"ISO-8859-2", 28592},
    {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594},
    {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598},
    {"ISO-8859-8-I", 38598},
    {"ISO-8859-10", 28600},
    {"ISO-8859-13", 28603},
    {"ISO-8859-14", 28604},
    {"ISO-8859-15", 28605},
    {"ISO-8859-16", 28606},
    {"KOI8-R", 20866},
    {"KOI8-U", 21866},
    {"macintosh", 10000},
    {"windows-874", 874},
    {"windows-1250", 1250},
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"x-mac-cyrillic", 10007},
    {"GBK", 936},
    {"gb18030", 54936},
    {"Big5", 950},
    {"EUC-JP", 20932},
    {"ISO-2022-JP", 50220},
    {"Shift_JIS", 932},
    {"EUC-KR", 949},
    {"UTF-8", CP_UTF8},
};

}  // namespace

bool DecodeToUtf8(std::string_view encoding, std::string_view bytes, std::string& utf8) {
  UINT codePage = 0;
  for (const TCodePage& c : kCodePages) {
    // The names are compared exactly, case included: "UTF-8" is found, "utf-8" is not.
    if (c.Encoding == encoding) codePage = c.CodePage;
  }
  // 0 means that no name matched. It is also CP_ACP, so going on would decode with the system's
  // own code page.
  if (codePage == 0 || !IsValidCodePage(codePage)) return false;
  // MultiByteToWideChar fails on a length of 0, yet empty text is a valid input that adds nothing.
  if (bytes.empty()) return true;
  const int length = static_cast<int>(bytes.size());
  // Without MB_ERR_INVALID_CHARS, a byte that begins no character becomes U+FFFD (or the code
  // page's default character).
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), length, wide.data(), n);
  utf8 += win32::Utf8(wide);
  return true;
}

}  // namespace qv::sys
