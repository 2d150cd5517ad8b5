#include "platform/screen.h"

namespace qv::screen {

// A true-colour display at 96 logical pixels per inch with the usual icon size: what this tool
// reports for, since a POSIX system has no one screen that a run could ask.
const int BitsPerPixel = 24;
const int ColorPlanes = 1;
const int LogicalPixelsPerInch = 96;
const int IconWidth = 32;
const int IconHeight = 32;
const bool IsPaletteDisplay = BitsPerPixel * ColorPlanes <= 8;

}  // namespace qv::screen
