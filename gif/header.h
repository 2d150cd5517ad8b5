#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/picture.h"

namespace qv {

class TGIFHeader;

// A platform colour value: red + 256 * green + 65536 * blue.
using TColor = uint32_t;

struct TGIFColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
};

// A colour table of up to 256 entries (global or local).
class TGIFColorMap : public TObject {
 public:
  static constexpr int MaxColors = 256;

  TGIFColorMap() = default;
  TGIFColorMap(const TGIFColorMap&) = delete;
  TGIFColorMap& operator=(const TGIFColorMap&) = delete;

  // Reads count entries of red, green, blue; a short stream leaves the table empty.
  void LoadFromStream(TStream& stream, int count);
  // Frees the entries; sends no TableChanged.
  void ClearColors();
  // Grows the capacity to 16, or to n rounded up to a multiple of 32 (at most 256).
  void EnsureCapacity(int n);
  // Bits an index into the table needs: 0 for an empty table, else at least 1.
  int IndexBits() const;
  // The colour at index; an index outside the table warns and answers entry 0, and an empty table
  // then raises "Color table is empty".
  TColor ColorAt(int index);
  // A new platform palette of the entries with flags 4 (owned by the caller); 0 for an empty table.
  TPaletteHandle MakePaletteHandle() const;

  int ColorCount() const { return colorCount_; }
  int Capacity() const { return static_cast<int>(entries_.size()); }
  // The first ColorCount entries are valid; nullptr when Capacity is 0.
  const TGIFColor* Entries() const { return entries_.empty() ? nullptr : entries_.data(); }

  virtual void ReportWarning(TGIFSeverity severity, const char* message) = 0;
  // The entries changed: the owner drops the palette made from them.
  virtual void TableChanged() = 0;

 private:
  std::vector<TGIFColor> entries_;
  int colorCount_ = 0;
};

// A colour table with its owner (the header for the global table, a frame for a local one): it
// warns through the owner's picture, and when its entries change or go, the owner drops the
// palette made from them (the owner's ColorMapChanged).
template <typename TOwner>
class TGIFOwnedColorMap : public TGIFColorMap {
 public:
  explicit TGIFOwnedColorMap(TOwner& owner) : owner_(owner) {}
  ~TGIFOwnedColorMap() override {
    ClearColors();
    owner_.ColorMapChanged();
  }

  void ReportWarning(TGIFSeverity severity, const char* message) override {
    owner_.OwnerImage().ReportWarning(*this, severity, message);
  }
  void TableChanged() override { owner_.ColorMapChanged(); }

 protected:
  TOwner& Owner() const { return owner_; }

 private:
  TOwner& owner_;
};

class TGIFGlobalColorMap final : public TGIFOwnedColorMap<TGIFHeader> {
 public:
  using TGIFOwnedColorMap::TGIFOwnedColorMap;
  const char* ClassName() const override { return "TGIFGlobalColorMap"; }
  TGIFHeader& OwnerHeader() const { return Owner(); }
};

// Header, logical screen descriptor and global colour table. The seven descriptor bytes are kept
// as read; signature and version are dropped.
class TGIFHeader final : public TGIFItem {
 public:
  explicit TGIFHeader(TGIFItemOwner& image);
  ~TGIFHeader() override;

  const char* ClassName() const override { return "TGIFHeader"; }
  // The global table's entries changed or went: the picture's palette, which may have been made
  // from them, goes.
  void ColorMapChanged();

  // Signature (also 4 bytes on), descriptor, global colour table.
  void LoadFromStream(TStream& stream) override;
  // Empties the global table and zeroes the seven descriptor bytes.
  void ResetHeader();
  // Packed fields as a writer would store them for the current tables.
  void PreparePackedFields();
  TColor BackgroundColor() { return globalColorMap_.ColorAt(BackgroundColorIndex()); }

  uint16_t LogicalScreenWidth() const { return U16(0); }
  uint16_t LogicalScreenHeight() const { return U16(2); }
  uint8_t PackedFields() const { return descriptor_[4]; }
  uint8_t BackgroundColorIndex() const { return descriptor_[5]; }
  uint8_t PixelAspectRatio() const { return descriptor_[6]; }
  void SetLogicalScreenWidth(uint16_t value) { SetU16(0, value); }
  void SetLogicalScreenHeight(uint16_t value) { SetU16(2, value); }

  TGIFGlobalColorMap& GlobalColorMap() const { return globalColorMap_; }

 private:
  uint16_t U16(size_t at) const {
    return static_cast<uint16_t>(descriptor_[at] | descriptor_[at + 1] << 8);
  }
  void SetU16(size_t at, uint16_t value) {
    descriptor_[at] = static_cast<uint8_t>(value);
    descriptor_[at + 1] = static_cast<uint8_t>(value >> 8);
  }

  // Logical screen descriptor in stream order: width, height, packed, background, aspect.
  std::array<uint8_t, 7> descriptor_{};
  // Part of the header's own block; mutable as GlobalColorMap() hands it out from a const header.
  mutable TGIFGlobalColorMap globalColorMap_;
};

}  // namespace qv
