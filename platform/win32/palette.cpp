#include "platform/palette.h"

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

namespace qv {
namespace {

// The entries of every live palette, so that a handle answers what it was made from without a
// round trip through GDI.
std::map<HPALETTE, std::unique_ptr<TLogPalette>>& Table() {
  static std::map<HPALETTE, std::unique_ptr<TLogPalette>> table;
  return table;
}

}  // namespace

HPALETTE CreatePalette(const TLogPalette& palette) {
  // LOGPALETTE ends in a one-entry array that really holds them all.
  const size_t count = palette.Entries.size() > 0xFFFF ? 0xFFFF : palette.Entries.size();
  std::vector<unsigned char> storage(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
  log->palVersion = palette.Version;
  log->palNumEntries = static_cast<WORD>(count);
  for (size_t i = 0; i < count; ++i) {
    const TPaletteEntry& e = palette.Entries[i];
    log->palPalEntry[i] = PALETTEENTRY{e.Red, e.Green, e.Blue, e.Flags};
  }
  ::HPALETTE gdi = ::CreatePalette(log);
  if (gdi == nullptr) return 0;
  const auto handle = reinterpret_cast<HPALETTE>(gdi);
  Table()[handle] = std::make_unique<TLogPalette>(palette);
  return handle;
}

HPALETTE CreateHalftonePalette() {
  HDC screen = GetDC(nullptr);
  ::HPALETTE gdi = screen != nullptr ? ::CreateHalftonePalette(screen) : nullptr;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  if (gdi == nullptr) return 0;
  // Its entries, so that the handle answers them as every palette of ours does.
  TLogPalette palette;
  const UINT count = GetPaletteEntries(gdi, 0, 0, nullptr);
  std::vector<PALETTEENTRY> entries(count);
  if (count > 0) GetPaletteEntries(gdi, 0, count, entries.data());
  for (const PALETTEENTRY& e : entries) {
    palette.Entries.push_back({e.peRed, e.peGreen, e.peBlue, e.peFlags});
  }
  const auto handle = reinterpret_cast<HPALETTE>(gdi);
  Table()[handle] = std::make_unique<TLogPalette>(std::move(palette));
  return handle;
}

void DeleteObject(HPALETTE handle) {
  auto& table = Table();
  const auto it = table.find(handle);
  if (it == table.end()) return;  // not one of ours: GDI is not asked to free what it never gave
  ::DeleteObject(reinterpret_cast<HGDIOBJ>(handle));
  table.erase(it);
}

const TLogPalette* PaletteFromHandle(HPALETTE handle) {
  const auto& table = Table();
  const auto it = table.find(handle);
  return it == table.end() ? nullptr : it->second.get();
}

int LivePaletteCount() {
  return static_cast<int>(Table().size());
}

}  // namespace qv
