#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/errors.h"
#include "picture/graphic.h"
#include "platform/palette.h"
#include "platform/stream.h"

namespace qv {

class TGIFHeader;
class TGIFList;

// What the items of a picture, their lists and their colour tables ask of the picture they belong
// to; TGIFImage implements it. Items know their picture only through it.
class TGIFItemOwner {
 public:
  // Every warning, with the item, list or colour table that met it as the sender.
  virtual void ReportWarning(TObject& sender, TGIFSeverity severity, const char* message) = 0;
  // Progress on behalf of a part of the picture (the frame list sends one per frame).
  virtual void NotifyProgress(TObject& sender, TProgressStage stage, uint8_t percentDone,
                              bool redrawNow) = 0;

  // The pixel budget, charged by frames around their pixel buffers, and the model budget, charged
  // by items, lists, lines and sub-blocks as they grow; beyond either EOutOfMemory.
  virtual void ReservePixelBytes(uint64_t count) = 0;
  virtual void ReleasePixelBytes(uint64_t count) = 0;
  virtual void ReserveModelBytes(uint64_t count) = 0;
  virtual void ReleaseModelBytes(uint64_t count) = 0;

  // The header: logical screen size and global colour table.
  virtual TGIFHeader& HeaderItem() const = 0;
  // The most index bits a frame's local colour table needs.
  virtual int LocalColorIndexBits() const = 0;
  // The picture's palette: frames without colours of their own show it, the global table drops
  // it (SetPalette(0)) when its entries change.
  virtual bool UsesWebPalette() const = 0;
  virtual TPaletteHandle Palette() = 0;
  virtual void SetPalette(TPaletteHandle value) = 0;

 protected:
  ~TGIFItemOwner() = default;
};

// What one heap block of the object model costs beyond the bytes asked for (the allocator's own
// header and rounding), charged with every object and buffer against the model budget.
inline constexpr uint64_t kHeapBlockOverhead = 16;

// Base of every item of a GIF stream: header, frames, extensions, trailer.
class TGIFItem : public TObject {
 public:
  explicit TGIFItem(TGIFItemOwner& image) : ownerImage_(image) {}
  // Gives the model bytes charged for this item back to its picture.
  ~TGIFItem() override;
  TGIFItem(const TGIFItem&) = delete;
  TGIFItem& operator=(const TGIFItem&) = delete;

  TGIFItemOwner& OwnerImage() const { return ownerImage_; }

  // Forwards to the picture's warning handler with this item as the sender.
  virtual void ReportWarning(TGIFSeverity severity, const char* message);
  virtual void LoadFromStream(TStream& stream) = 0;

  // Charges count bytes held for this item to its picture's model budget (EOutOfMemory beyond
  // it, nothing charged then); freeing the item gives them back.
  void ChargeModelBytes(uint64_t count);

 protected:
  // Takes this item out of the list holding it, without freeing it; harmless when it is in none.
  // Destructors of items that leave their lists use it.
  void LeaveOwnerList();

 private:
  friend class TGIFList;
  TGIFItemOwner& ownerImage_;
  // The list holding this item, so that leaving a list it is already out of costs nothing.
  TGIFList* ownerList_ = nullptr;
  uint64_t modelBytes_ = 0;
};

// Base of the owned item lists (the frames of a picture, the extensions of a frame). Each list
// loads its items for the owner it was made for: the frame list for the picture, an extension
// list for its frame.
class TGIFList : public TObject {
 public:
  explicit TGIFList(TGIFItemOwner& image) : ownerImage_(image) {}
  TGIFList(const TGIFList&) = delete;
  TGIFList& operator=(const TGIFList&) = delete;
  ~TGIFList() override { ClearItems(); }

  TGIFItemOwner& OwnerImage() const { return ownerImage_; }

  TGIFItem& ItemAt(int index) const { return *items_[static_cast<size_t>(index)]; }
  int ItemCount() const { return static_cast<int>(items_.size()); }
  // The list takes the item over; answers its index. Its slots are charged to the picture's model
  // budget as they grow; beyond it EOutOfMemory, and the item is freed.
  int Append(std::unique_ptr<TGIFItem> item);
  // The item leaves the list before its destructor runs.
  void DeleteAt(int index);
  // Takes every item out, then frees them first to last (without shifting the rest each time).
  void ClearItems();
  // Takes the item out without freeing it (its destructor is the caller); -1 when it was not
  // there, which is the usual case: DeleteAt has already taken it out.
  int RemoveItem(const TGIFItem* item);

  virtual void ReportWarning(TGIFSeverity severity, const char* message);

 private:
  // Gives back the slots charged so far (the vector holds none after ClearItems).
  void ReleaseSlots();

  std::vector<std::unique_ptr<TGIFItem>> items_;
  TGIFItemOwner& ownerImage_;
  uint64_t chargedSlotBytes_ = 0;
};

// Owns one platform palette behind its handle; replacing or dropping it frees the old one.
class TOwnedPalette {
 public:
  TOwnedPalette() = default;
  TOwnedPalette(const TOwnedPalette&) = delete;
  TOwnedPalette& operator=(const TOwnedPalette&) = delete;
  ~TOwnedPalette() { Reset(); }

  TPaletteHandle Get() const { return handle_; }
  // Takes over value; the palette held so far is freed unless it is the same handle.
  void Reset(TPaletteHandle value = 0) {
    if (value == handle_) return;
    if (handle_ != 0) FreePalette(handle_);
    handle_ = value;
  }

 private:
  TPaletteHandle handle_ = 0;
};

}  // namespace qv
