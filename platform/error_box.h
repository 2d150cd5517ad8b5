#pragma once

#include <string>

namespace qv {

// The message box of an error that escapes the run: on a system without boxes its title line and
// its text go to standard error.
void ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace qv
