#pragma once

#include <cstdint>
#include <vector>

namespace qv {

// A logical palette as the screen layer keeps it, reached through a handle (0 = none).
struct TPaletteEntry {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Flags = 0;
};

struct TLogPalette {
  uint16_t Version = 0x300;
  std::vector<TPaletteEntry> Entries;
};

using HPALETTE = uintptr_t;

// The palette is owned by the layer until DeleteObject; whoever holds the handle owns that duty.
HPALETTE CreatePalette(const TLogPalette& palette);
void DeleteObject(HPALETTE handle);
// The screen's halftone palette, owned by the caller like every other.
HPALETTE CreateHalftonePalette();
// The palette behind a live handle, or nullptr.
const TLogPalette* PaletteFromHandle(HPALETTE handle);
// Number of palettes alive (tests check that nothing leaks).
int LivePaletteCount();

}  // namespace qv
