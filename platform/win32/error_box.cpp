#include "platform/error_box.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace qv {

void ShowErrorBox(const std::string& title, const std::string& text) {
  // No owner window; task-modal, so the box holds up every window of this program.
  MessageBoxW(nullptr, win32::Wide(text).c_str(), win32::Wide(title).c_str(),
              MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace qv
