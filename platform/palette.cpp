#include "platform/palette.h"

#include <map>
#include <memory>

namespace qv {
namespace {

// The handle table: handles are never reused within a run, so a stale handle finds nothing.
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
