#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gif/errors.h"
#include "picture/budgets.h"
#include "picture/graphic.h"
#include "platform/palette.h"
#include "platform/stream.h"

namespace qv {

class TGIFImage;
class TGIFList;
class TGIFImageList;
class TGIFHeader;

// Owns one platform palette behind its handle; replacing or dropping it deletes the old one.
class TOwnedPalette {
 public:
  TOwnedPalette() = default;
  TOwnedPalette(const TOwnedPalette&) = delete;
  TOwnedPalette& operator=(const TOwnedPalette&) = delete;
  ~TOwnedPalette() { Reset(); }

  HPALETTE Get() const { return handle_; }
  // Takes over value; the palette held so far is deleted unless it is the same handle.
  void Reset(HPALETTE value = 0) {
    if (value == handle_) return;
    if (handle_ != 0) DeleteObject(handle_);
    handle_ = value;
  }

 private:
  HPALETTE handle_ = 0;
};

// What one heap block of the object model costs beyond the bytes asked for (the allocator's own
// header and rounding), charged with every object and buffer against the model budget.
inline constexpr uint64_t kHeapBlockOverhead = 16;

// Base of every item of a GIF stream: header, frames, extensions, trailer.
class TGIFItem : public TObject {
 public:
  explicit TGIFItem(TGIFImage* image) : ownerImage_(image) {}
  // Gives the model bytes charged for this item back to its picture.
  ~TGIFItem() override;
  TGIFItem(const TGIFItem&) = delete;
  TGIFItem& operator=(const TGIFItem&) = delete;

  TGIFImage* OwnerImage() const { return ownerImage_; }

  // Forwards to the picture's warning handler with this item as the sender.
  virtual void ReportWarning(TGIFSeverity severity, const char* message);
  virtual void LoadFromStream(TStream& stream) = 0;

  // Charges count bytes held for this item to its picture's model budget (EOutOfMemory beyond
  // it, nothing charged then); freeing the item gives them back. Without a picture, a no-op.
  void ChargeModelBytes(uint64_t count);

 protected:
  // Takes this item out of the list holding it, without freeing it; harmless when it is in none.
  // Destructors of items that leave their lists use it.
  void LeaveOwnerList();

 private:
  friend class TGIFList;
  TGIFImage* const ownerImage_;
  // The list holding this item, so that leaving a list it is already out of costs nothing.
  TGIFList* ownerList_ = nullptr;
  uint64_t modelBytes_ = 0;
};

// Base of the owned item lists (the frames of a picture, the extensions of a frame).
class TGIFList : public TObject {
 public:
  explicit TGIFList(TGIFImage* image) : ownerImage_(image) {}
  TGIFList(const TGIFList&) = delete;
  TGIFList& operator=(const TGIFList&) = delete;
  ~TGIFList() override { ClearItems(); }

  TGIFImage* OwnerImage() const { return ownerImage_; }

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
  // Each list loads its items with a parent of its own type: the frame list for the picture, an
  // extension list for its frame.

 private:
  // Gives back the slots charged so far (the vector holds none after ClearItems).
  void ReleaseSlots();

  std::vector<std::unique_ptr<TGIFItem>> items_;
  TGIFImage* const ownerImage_;
  uint64_t chargedSlotBytes_ = 0;
};

// Receives every warning: the sender (an item, a list or a colour table), severity 1, the text.
using TGIFWarningHandler =
    std::function<void(TObject& sender, TGIFSeverity severity, const char* message)>;

// The GIF picture: header with the global colour table, frames in stream order. Its size is the
// logical screen size exactly as stored.
class TGIFImage : public TGraphic {
 public:
  // The two render option bits the palette query looks at.
  static constexpr uint16_t DefaultRenderOptions = 0x060F;
  static constexpr uint16_t RenderOptionWebPalette = 0x0200;
  static constexpr uint16_t RenderOptionWebPaletteOnPaletteDisplay = 0x0400;
  // Pixel bytes all frames of one picture may hold together.
  static constexpr uint64_t PixelBudget = kPixelBudget;
  // Bytes of frames, extensions, lines and lists one picture may hold (the default of
  // ModelBudget).
  static constexpr uint64_t DefaultModelBudget = kModelBudget;

  TGIFImage();
  ~TGIFImage() override;
  TGIFImage(const TGIFImage&) = delete;
  TGIFImage& operator=(const TGIFImage&) = delete;

  const char* ClassName() const override { return "TGIFImage"; }

  void LoadFromStream(TStream& stream) override;
  int Width() override;
  int Height() override;
  bool Empty() override;
  HPALETTE Palette() override;
  void SetPalette(HPALETTE value) override;

  // Drops every frame, empties the global colour table, sets the screen size to 0 and deletes the
  // palette.
  void ResetContent();

  TGIFImageList& FrameList() const { return *frameList_; }
  TGIFHeader& HeaderItem() const { return *header_; }
  bool UsesWebPalette() const;

  // Calls WarningHandler when it is set; otherwise the warning is dropped.
  virtual void ReportWarning(TObject& sender, TGIFSeverity severity, const char* message);

  // Progress notification on behalf of a part of the picture (the frame list sends one per frame).
  void NotifyProgress(TObject& sender, TProgressStage stage, uint8_t percentDone, bool redrawNow);

  // Accounting of the pixel budget; frames call these around their pixel buffers.
  void ReservePixelBytes(uint64_t count);
  void ReleasePixelBytes(uint64_t count);
  uint64_t PixelBytesInUse() const { return pixelBytesInUse_; }

  // Accounting of the model budget: items, lists, lines and sub-blocks charge their bytes as they
  // are created and give them back as they are freed; beyond the budget EOutOfMemory.
  void ReserveModelBytes(uint64_t count);
  void ReleaseModelBytes(uint64_t count);
  uint64_t ModelBytesInUse() const { return modelBytesInUse_; }
  uint64_t ModelBudget() const { return modelBudget_; }
  // Tests set small budgets to reach its edge with small files.
  void SetModelBudget(uint64_t value) { modelBudget_ = value; }

  // The most index bits a frame's local colour table needs (0 without frames or local tables).
  int LocalColorIndexBits() const;

  uint16_t RenderOptions = DefaultRenderOptions;
  TGIFWarningHandler WarningHandler;

 private:
  bool inPaletteQuery_ = false;
  std::unique_ptr<TGIFImageList> frameList_;
  std::unique_ptr<TGIFHeader> header_;
  TOwnedPalette palette_;
  uint64_t pixelBytesInUse_ = 0;
  uint64_t modelBytesInUse_ = 0;
  uint64_t modelBudget_ = DefaultModelBudget;
};

// The class reference the GIF unit registers with the picture service.
extern const TGraphicClass GIFImageClass;

// The fixed 216-colour palette: entry 36r + 6g + b has red 51r, green 51g, blue 51b, flags 0.
// The caller owns the palette.
HPALETTE MakeWebPalette();

// True when the screen shows at most 8 bits per pixel; computed from the screen constants and set
// again at GIF unit start. Tests may set it.
bool PaletteDisplay();
void SetPaletteDisplay(bool value);

}  // namespace qv
