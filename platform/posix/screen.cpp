#include "platform/screen.h"

#include "platform/palette.h"

namespace qv::screen {

// A true-colour display at 96 logical pixels per inch with the usual icon size: what this tool
// reports for, since a POSIX system has no one screen that a run could ask.
const int BitsPerPixel = 24;
const int ColorPlanes = 1;
const int LogicalPixelsPerInch = 96;
const int IconWidth = 32;
const int IconHeight = 32;

}  // namespace qv::screen

namespace qv {

// A palette screen's halftone palette: the 6 x 6 x 6 colour cube. This screen has more than 8
// bits per pixel, so no picture asks for it.
HPALETTE CreateHalftonePalette() {
  TLogPalette palette;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        palette.Entries.push_back({static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                                   static_cast<uint8_t>(b * 51), 0});
      }
    }
  }
  return CreatePalette(palette);
}

}  // namespace qv
