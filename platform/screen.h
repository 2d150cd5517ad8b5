#pragma once

namespace qv::screen {

// The screen this tool reports for, read once at start-up by the system back end.
extern const int BitsPerPixel;
extern const int ColorPlanes;
extern const int LogicalPixelsPerInch;
// The standard icon size.
extern const int IconWidth;
extern const int IconHeight;
// A palette display shows at most 256 colours at a time (8 bits per pixel or less).
extern const bool IsPaletteDisplay;

}  // namespace qv::screen
