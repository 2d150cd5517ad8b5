#include "platform/palette.h"

#include <map>
#include <memory>

#include "platform/system.h"

namespace qv {
namespace {

// The entries of every live palette, so that a handle answers what it was made from without a
// round trip through the system, and a handle the system never gave is not passed to it.
std::map<TPaletteHandle, std::unique_ptr<TLogPalette>>& Table() {
  static std::map<TPaletteHandle, std::unique_ptr<TLogPalette>> table;
  return table;
}

TPaletteHandle Keep(TPaletteHandle handle, TLogPalette palette) {
  if (handle != 0) Table()[handle] = std::make_unique<TLogPalette>(std::move(palette));
  return handle;
}

}  // namespace

TPaletteHandle NewPalette(const TLogPalette& palette) {
  return Keep(sys::NewSystemPalette(palette), palette);
}

TPaletteHandle NewHalftonePalette() {
  TLogPalette entries;
  const TPaletteHandle handle = sys::NewSystemHalftonePalette(entries);
  return Keep(handle, std::move(entries));
}

void FreePalette(TPaletteHandle handle) {
  auto& table = Table();
  const auto it = table.find(handle);
  if (it == table.end()) return;
  sys::FreeSystemPalette(handle);
  table.erase(it);
}

const TLogPalette* PaletteFromHandle(TPaletteHandle handle) {
  const auto& table = Table();
  const auto it = table.find(handle);
  return it == table.end() ? nullptr : it->second.get();
}

int LivePaletteCount() {
  return static_cast<int>(Table().size());
}

}  // namespace qv
