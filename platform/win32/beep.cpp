#include "platform/beep.h"

#include <windows.h>

namespace qv {

void RingBell() {
  // The sound of a plain message box, not a tone of the speaker.
  ::MessageBeep(MB_OK);
}

}  // namespace qv
