#include "platform/screen.h"

#include "platform/system.h"

namespace qv::screen {
namespace {

// Read once at start-up, before any picture module asks. What the system does not tell is a
// true-colour display at 96 logical pixels per inch with the usual icon size.
const sys::TScreenReadings kReadings = sys::ReadScreen();

int OrDefault(int value, int fallback) {
  return value > 0 ? value : fallback;
}

}  // namespace

const int BitsPerPixel = OrDefault(kReadings.BitsPerPixel, 24);
const int ColorPlanes = OrDefault(kReadings.ColorPlanes, 1);
const int LogicalPixelsPerInch = OrDefault(kReadings.LogicalPixelsPerInch, 96);
const int IconWidth = OrDefault(kReadings.IconWidth, 32);
const int IconHeight = OrDefault(kReadings.IconHeight, 32);
const bool IsPaletteDisplay = BitsPerPixel * ColorPlanes <= 8;

}  // namespace qv::screen
