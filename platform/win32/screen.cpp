/*
 * Reads the screen's colour depth, resolution and icon size into constants during static
 * initialization, with a fallback for each reading that is not positive.
 */
#include "platform/screen.h"

#include <windows.h>

namespace qv::screen {
namespace {

int ScreenCaps(int index) {
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return 0;
  const int value = GetDeviceCaps(dc, index);
  ReleaseDC(nullptr, dc);
  return value;
}

// Read once at start-up, before any picture module asks.
int OrDefault(int value, int fallback) {
  return value > 0 ? value : fallback;
}

}  // namespace

const int BitsPerPixel = OrDefault(ScreenCaps(BITSPIXEL), 24);
const int ColorPlanes = OrDefault(ScreenCaps(PLANES), 1);
const int LogicalPixelsPerInch = OrDefault(ScreenCaps(LOGPIXELSY), 96);
const int IconWidth = OrDefault(GetSystemMetrics(SM_CXICON), 32);
const int IconHeight = OrDefault(GetSystemMetrics(SM_CYICON), 32);
// Must stay below the two constants it uses, which are initialized in order of definition: 8 * 1
// gives true, 24 * 1 false.
const bool IsPaletteDisplay = BitsPerPixel * ColorPlanes <= 8;

}  // namespace qv::screen
