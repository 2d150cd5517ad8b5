#pragma once

namespace qv::screen {

// The screen this tool reports for, read once at start-up by the platform layer.
extern const int BitsPerPixel;
extern const int ColorPlanes;
extern const int LogicalPixelsPerInch;
// The standard icon size.
extern const int IconWidth;
extern const int IconHeight;

}  // namespace qv::screen
