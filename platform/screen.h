#pragma once

namespace qv::screen {

// The screen this tool reports for: a true-colour display (no palette), 96 logical pixels per
// inch and the usual standard icon size.
inline constexpr int BitsPerPixel = 24;
inline constexpr int ColorPlanes = 1;
inline constexpr int LogicalPixelsPerInch = 96;
inline constexpr int IconWidth = 32;
inline constexpr int IconHeight = 32;
// A palette display shows at most 256 colours at a time.
inline constexpr bool IsPaletteDisplay = BitsPerPixel * ColorPlanes <= 8;

}  // namespace qv::screen
