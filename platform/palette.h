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

using TPaletteHandle = uintptr_t;

// The palette is owned by the layer until FreePalette; whoever holds the handle owns that duty.
TPaletteHandle NewPalette(const TLogPalette& palette);
// Frees a palette of this layer; a handle it never gave, or gave and freed, is left alone.
void FreePalette(TPaletteHandle handle);
// The screen's halftone palette, owned by the caller like every other.
TPaletteHandle NewHalftonePalette();
// The palette behind a live handle, or nullptr.
const TLogPalette* PaletteFromHandle(TPaletteHandle handle);
// Number of palettes alive (tests check that nothing leaks).
int LivePaletteCount();

}  // namespace qv
