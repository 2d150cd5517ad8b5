// ICO and CUR as Chromium takes them: the size is the directory entry Blink finds best, the one of
// the largest area and, among those, the highest bit depth (a width or height byte of 0 is 256;
// an entry without a bit depth takes it from its colour count, and a cursor's always does). The
// entry's own picture is not consulted: an embedded PNG or bitmap of another size, or data past
// the end of the file, does not change the size. Refused: no entries, a directory that ends
// early, and any entry, best or not, whose data would start inside the directory.
#include "web/formats.h"

namespace qv::web {
namespace {

struct TEntry {
  uint32_t Width = 0;
  uint32_t Height = 0;
  unsigned BitCount = 0;
  uint32_t Offset = 0;
};

TEntry ReadEntry(const uint8_t* e, bool cursor) {
  TEntry entry;
  entry.Width = e[0] == 0 ? 256 : e[0];
  entry.Height = e[1] == 0 ? 256 : e[1];
  entry.BitCount = cursor ? 0 : LE16(e + 6);
  entry.Offset = LE32(e + 12);
  if (entry.BitCount == 0) {
    // The least depth that holds the colour count (0 counts as 256).
    unsigned colours = e[2] == 0 ? 256 : e[2];
    for (--colours; colours != 0; colours >>= 1) ++entry.BitCount;
  }
  return entry;
}

bool Better(const TEntry& a, const TEntry& b) {
  const uint32_t areaA = a.Width * a.Height, areaB = b.Width * b.Height;
  return areaA != areaB ? areaA > areaB : a.BitCount > b.BitCount;
}

}  // namespace

TBrowserSize MeasureIco(TBytes file) {
  const bool cursor = file[2] == 2;
  const TPictureFormat format = cursor ? TPictureFormat::Cur : TPictureFormat::Ico;
  const uint32_t count = LE16(file.data() + 4);
  if (count == 0) return Refused(format, TRefusal::IcoEmpty);
  const size_t directoryEnd = 6 + size_t{16} * count;
  if (file.size() < directoryEnd) return Refused(format, TRefusal::IcoEndsInDirectory);
  TEntry best = ReadEntry(file.data() + 6, cursor);
  bool inDirectory = best.Offset < directoryEnd;
  for (uint32_t i = 1; i < count; ++i) {
    const TEntry entry = ReadEntry(file.data() + 6 + size_t{16} * i, cursor);
    inDirectory = inDirectory || entry.Offset < directoryEnd;
    if (Better(entry, best)) best = entry;
  }
  if (inDirectory) return Refused(format, TRefusal::IcoDataInDirectory);
  return RasterSize(format, best.Width, best.Height);
}

}  // namespace qv::web
