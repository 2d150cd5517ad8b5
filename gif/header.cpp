/*
 * Reads the start of a GIF stream into seven raw descriptor bytes and a colour table, and turns
 * that table into colours, index widths and platform palettes. Loading goes signature, descriptor,
 * table, because the packed byte at descriptor offset 4 tells whether a table follows and how long
 * it is. The table's capacity may exceed its colour count, and lookups go by the count. When the
 * table reports a change, the header drops the picture's palette.
 */
#include "gif/header.h"

#include <algorithm>

#include "gif/blocks.h"
#include "platform/ascii.h"

namespace qv {
namespace {

// Compares three bytes only, so the version bytes may hold anything.
bool IsGIFSignature(const uint8_t (&bytes)[6]) {
  return EqualsIgnoringAsciiCase(std::string_view(reinterpret_cast<const char*>(bytes), 3), "GIF");
}

}  // namespace

// count must not exceed MaxColors: EnsureCapacity stops there, while the read stores count
// entries.
void TGIFColorMap::LoadFromStream(TStream& stream, int count) {
  ClearColors();
  EnsureCapacity(count);
  ReadExact(stream, entries_.data(), int64_t{3} * count);
  // Set last, so that a throwing read leaves the count at 0 and the new slots unused.
  colorCount_ = count;
}

void TGIFColorMap::ClearColors() {
  entries_.clear();
  entries_.shrink_to_fit();
  colorCount_ = 0;
}

void TGIFColorMap::EnsureCapacity(int n) {
  if (n < Capacity()) return;
  // For example, 5 gives 16 slots and 40 gives 71 / 32 * 32 = 64.
  int capacity = n <= 16 ? 16 : (n + 31) / 32 * 32;
  capacity = std::min(capacity, MaxColors);
  entries_.resize(static_cast<size_t>(capacity));
}

int TGIFColorMap::IndexBits() const {
  if (colorCount_ == 0) return 0;
  // With 5 colours, 2 and 4 are too few and 8 is enough: 3 bits. A single colour still takes 1.
  int bits = 1;
  while ((1 << bits) < colorCount_) ++bits;
  return bits;
}

TColor TGIFColorMap::ColorAt(int index) {
  if (index < 0 || index >= colorCount_) {
    ReportWarning(GIFSeverityWarning, gifmsg::BadColorIndex);
    if (colorCount_ == 0) RaiseGIFError(gifmsg::EmptyColorTable);
    index = 0;
  }
  const TGIFColor& c = entries_[static_cast<size_t>(index)];
  return TColor{c.Red} | TColor{c.Green} << 8 | TColor{c.Blue} << 16;
}

TPaletteHandle TGIFColorMap::MakePaletteHandle() const {
  if (colorCount_ == 0) return 0;
  // Flags 4 keeps an entry from being matched to an equal system colour.
  constexpr uint8_t kNoCollapse = 4;
  TLogPalette palette;
  palette.Version = 0x300;
  palette.Entries.reserve(static_cast<size_t>(colorCount_));
  for (int i = 0; i < colorCount_; ++i) {
    const TGIFColor& c = entries_[static_cast<size_t>(i)];
    palette.Entries.push_back(TPaletteEntry{c.Red, c.Green, c.Blue, kNoCollapse});
  }
  return NewPalette(palette);
}

void TGIFHeader::ColorMapChanged() {
  OwnerImage().SetPalette(0);
}

TGIFHeader::TGIFHeader(TGIFItemOwner& image) : TGIFItem(image), globalColorMap_(*this) {
  ResetHeader();
}

// The colour table is destroyed before the TGIFItem base, so its destructor can still call
// ColorMapChanged and reach the picture, which must be alive then.
TGIFHeader::~TGIFHeader() = default;

void TGIFHeader::ResetHeader() {
  globalColorMap_.ClearColors();
  descriptor_.fill(0);
}

void TGIFHeader::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  uint8_t signature[6];
  ReadExact(stream, signature, sizeof signature);
  if (!IsGIFSignature(signature)) {
    // Some files carry four bytes in front of the GIF.
    stream.SetPosition(start);
    stream.SeekFast(4, TSeekOrigin::Current);
    ReadExact(stream, signature, sizeof signature);
    if (!IsGIFSignature(signature)) RaiseGIFError(gifmsg::BadSignature);
  }
  ReadExact(stream, descriptor_.data(), static_cast<int64_t>(descriptor_.size()));
  if ((PackedFields() & 0x80) != 0) {
    // A packed byte of 0x91 has bit 7 set and low bits 1: 2 << 1 = 4 colours, 12 bytes.
    const int count = 2 << (PackedFields() & 0x07);
    if (count < 2 || count > TGIFColorMap::MaxColors) RaiseGIFError(gifmsg::BadScreenColorCount);
    globalColorMap_.LoadFromStream(stream, count);
  } else {
    globalColorMap_.ClearColors();
  }
}

void TGIFHeader::PreparePackedFields() {
  const TGIFGlobalColorMap& global = globalColorMap_;
  // 16 global colours and no wider local table give 4 bits, so both fields are 3 and packed
  // becomes 0x80 | 0x30 | 0x03 = 0xB3.
  const int largestBits = std::max(global.IndexBits(), OwnerImage().LocalColorIndexBits());
  // An empty table counts as 0 bits, so the size fields may come out as -1: low three bits 7.
  const int resolution = largestBits - 1;
  uint8_t packed = 0;
  if (global.ColorCount() > 0) packed |= 0x80;  // never sorted: the reader keeps no sort flag
  packed |= static_cast<uint8_t>((resolution & 0x07) << 4);
  packed |= static_cast<uint8_t>((largestBits - 1) & 0x07);
  descriptor_[4] = packed;
}

}  // namespace qv
