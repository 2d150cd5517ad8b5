#pragma once

// The text conversions at the Win32 boundary. Texts inside the program are UTF-8 in std::string;
// the system is asked in UTF-16 (the W functions), so that any name the user can type opens.

#include <string>
#include <string_view>

namespace qv::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
// A UTF-8 text in the ANSI code page; a character the code page lacks becomes the system's
// default character.
std::string Ansi(std::string_view utf8);

}  // namespace qv::win32

namespace qv::win32 {

// A path as the W functions take it: UTF-16, and a path too long for MAX_PATH made absolute with
// the "\\?\" prefix (its slashes then backslashes), which lifts the limit.
std::wstring SystemPath(std::string_view utf8);

}  // namespace qv::win32
