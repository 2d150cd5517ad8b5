#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "gif/extensions.h"
#include "gif/header.h"
#include "gif/picture.h"

namespace qv {

class TGIFGraphicControlExtension;
class TGIFSubImage;

// What a frame's image data step reads of the frame's graphic control: the transparent colour
// index, its pre-fill. The graphic control kind implements it (gif/extension_types.h), so frames
// know no extension kind; the index stays in the control's own bytes.
class TGIFFrameControl {
 public:
  virtual uint8_t TransparentColorIndex() const = 0;

 protected:
  ~TGIFFrameControl() = default;
};

// A frame's own colour table; it reports through the frame's picture.
class TGIFLocalColorMap final : public TGIFOwnedColorMap<TGIFSubImage> {
 public:
  using TGIFOwnedColorMap::TGIFOwnedColorMap;
  const char* ClassName() const override { return "TGIFLocalColorMap"; }
  TGIFSubImage& OwnerFrame() const { return Owner(); }
};

// One frame: the extensions in front of an image, its ten-byte image descriptor, its local colour
// table and one colour index per pixel, rows from the top down.
class TGIFSubImage final : public TGIFItem {
 public:
  static constexpr size_t DescriptorSize = 10;

  // Charges the frame's own objects to the picture's model budget (EOutOfMemory beyond it).
  explicit TGIFSubImage(TGIFItemOwner& image);
  // Leaves the picture's frame list first (harmless when already out), then frees what it owns.
  ~TGIFSubImage() override;

  const char* ClassName() const override { return "TGIFSubImage"; }

  // Extensions, then (unless the trailer, a 0x00 or the end of the data follows) the image
  // descriptor, the local colour table and the image data.
  void LoadFromStream(TStream& stream) override;

  // Drops extensions, local colours and pixels; the frame's position, flags and palette stay.
  void ClearFrame();
  // A zeroed buffer of ImageWidth x ImageHeight bytes (none when that is 0), charged against the
  // picture's pixel budget; EOutOfMemory when it cannot be had.
  void AllocatePixels() { AllocatePixelBuffer(true, 0); }
  // The buffer for the LZW decoder, which writes every byte: left as it comes (a small frame
  // saves the zeroing, which costs as much as its decoding) and kLzwSlack bytes longer.
  void AllocatePixelsForDecoder();
  void ReleasePixels();
  bool IsEmpty() const;

  // The local table when it has entries, else the global one when that has, else the local one.
  TGIFColorMap& ActiveColorMap() const;
  TPaletteHandle FramePalette();
  // The frame takes value over; the palette held so far is deleted.
  void SetFramePalette(TPaletteHandle value) { palette_.Reset(value); }
  // The local table's entries changed or went: the palette made from them goes.
  void ColorMapChanged() { SetFramePalette(0); }
  TPaletteHandle PaletteHandle() const { return palette_.Get(); }

  // The descriptor exactly as read: separator, left, top, width, height, packed fields.
  const std::array<uint8_t, DescriptorSize>& Descriptor() const { return descriptor_; }
  uint8_t ImageSeparator() const { return descriptor_[0]; }
  uint16_t ImageLeft() const { return U16(1); }
  uint16_t ImageTop() const { return U16(3); }
  uint16_t ImageWidth() const { return U16(5); }
  uint16_t ImageHeight() const { return U16(7); }
  uint8_t PackedFields() const { return descriptor_[9]; }
  bool IsInterlaced() const { return (PackedFields() & 0x40) != 0; }
  void SetImageWidth(uint16_t value) { SetU16(5, value); }
  void SetImageHeight(uint16_t value) { SetU16(7, value); }

  uint8_t* Pixels() const { return pixels_.get(); }
  int64_t PixelCount() const { return pixelCount_; }
  TGIFLocalColorMap& LocalColorMap() const { return localColorMap_; }
  TGIFExtensionList& Extensions() const { return extensions_; }

  // Set by graphic control extensions as they are built, loaded and freed.
  bool IsTransparent() const { return isTransparent_; }
  void SetIsTransparent(bool value) { isTransparent_ = value; }
  // The first graphic control built for the frame; defined with the kind
  // (gif/extension_types.h), which callers that use it include.
  inline TGIFGraphicControlExtension* GraphicControl() const;
  void SetGraphicControl(TGIFFrameControl* value) { graphicControl_ = value; }
  // The value every pixel holds before the image data: the graphic control's transparent colour
  // index when the frame is transparent, else 0.
  uint8_t PreFillValue() const;

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  void AllocatePixelBuffer(bool zeroed, size_t slack);

  uint16_t U16(size_t at) const {
    return static_cast<uint16_t>(descriptor_[at] | descriptor_[at + 1] << 8);
  }
  void SetU16(size_t at, uint16_t value) {
    descriptor_[at] = static_cast<uint8_t>(value);
    descriptor_[at + 1] = static_cast<uint8_t>(value >> 8);
  }

  TOwnedPalette palette_;
  std::unique_ptr<uint8_t, FreeDeleter> pixels_;
  int64_t pixelCount_ = 0;
  // Held in the frame itself, so that a frame is one heap block. Mutable: the accessors hand them
  // out from const frames, as they did when they were held by pointer. The extensions go first
  // (declared last), then the table, whose destruction drops palette_.
  mutable TGIFLocalColorMap localColorMap_;
  std::array<uint8_t, DescriptorSize> descriptor_{0x2C};
  mutable TGIFExtensionList extensions_;
  bool isTransparent_ = false;
  TGIFFrameControl* graphicControl_ = nullptr;
};

// The frame's image data step: allocates the frame's pixels, then decodes the LZW data into them
// (what the data does not reach gets the frame's pre-fill value).
void DecodeImageData(TGIFSubImage& frame, TStream& stream);

// The picture's frames; its load is the block loop.
class TGIFImageList final : public TGIFList {
 public:
  using TGIFList::TGIFList;
  const char* ClassName() const override { return "TGIFImageList"; }

  // The block loop: builds and reads a frame of the picture at every "!" or ",".
  void LoadFromStream(TStream& stream);
  TGIFSubImage& FrameAt(int index) const { return static_cast<TGIFSubImage&>(ItemAt(index)); }
};

// Checks the byte after the last block; built for one load and freed.
class TGIFTrailer final : public TGIFItem {
 public:
  using TGIFItem::TGIFItem;
  const char* ClassName() const override { return "TGIFTrailer"; }
  void LoadFromStream(TStream& stream) override;
};

}  // namespace qv
