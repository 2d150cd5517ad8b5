#include "platform/palette.h"

#include <map>
#include <memory>

namespace qv {
namespace {

// The palettes are kept by this layer itself: there is no graphics system to ask. The handle
// table: handles are never reused within a run, so a stale handle finds nothing.
struct PaletteTable {
  std::map<HPALETTE, std::unique_ptr<TLogPalette>> palettes;
  HPALETTE nextHandle = 1;
};

PaletteTable& Table() {
  static PaletteTable table;
  return table;
}

}  // namespace

HPALETTE CreatePalette(const TLogPalette& palette) {
  PaletteTable& table = Table();
  const HPALETTE handle = table.nextHandle++;
  table.palettes.emplace(handle, std::make_unique<TLogPalette>(palette));
  return handle;
}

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

void DeleteObject(HPALETTE handle) {
  Table().palettes.erase(handle);
}

const TLogPalette* PaletteFromHandle(HPALETTE handle) {
  const auto& palettes = Table().palettes;
  const auto it = palettes.find(handle);
  return it == palettes.end() ? nullptr : it->second.get();
}

int LivePaletteCount() {
  return static_cast<int>(Table().palettes.size());
}

}  // namespace qv
