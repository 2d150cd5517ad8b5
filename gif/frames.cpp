#include "gif/frames.h"

#include <algorithm>
#include <cstring>

#include "gif/blocks.h"
#include "gif/lzw.h"
#include "platform/muldiv.h"

namespace qv {
namespace {

using gifblock::ExtensionIntroducer;
using gifblock::Filler;
using gifblock::ImageSeparator;
using gifblock::Trailer;

// The stream position after a frame as a percentage of the stream's size, as a progress byte.
uint8_t PercentOfStream(TStream& stream) {
  const int64_t percent = MulDiv(stream.Position(), 100, stream.Size());
  return static_cast<uint8_t>(std::clamp<int64_t>(percent, 0, 100));
}

class FrameWarnings final : public LzwWarningSink {
 public:
  explicit FrameWarnings(TGIFSubImage& frame) : frame_(frame) {}
  void Warning(const char* message) override { frame_.ReportWarning(GIFSeverityWarning, message); }

 private:
  TGIFSubImage& frame_;
};

}  // namespace

TGIFSubImage::TGIFSubImage(TGIFItemOwner& image)
    : TGIFItem(image), localColorMap_(*this), extensions_(*this) {
  ChargeModelBytes(sizeof(TGIFSubImage) + kHeapBlockOverhead);
}

TGIFSubImage::~TGIFSubImage() {
  LeaveOwnerList();  // the picture's frame list, when it holds this frame
  ClearFrame();
  // The members go in reverse order: the (empty) extension list, then the local table, whose
  // destruction drops the palette.
}

void TGIFSubImage::ClearFrame() {
  extensions_.ClearItems();
  localColorMap_.ClearColors();
  ReleasePixels();
  SetImageHeight(0);
  SetImageWidth(0);
  isTransparent_ = false;
  graphicControl_ = nullptr;
}

void TGIFSubImage::AllocatePixelsForDecoder() {
  AllocatePixelBuffer(false, kLzwSlack);
}

void TGIFSubImage::AllocatePixelBuffer(bool zeroed, size_t slack) {
  ReleasePixels();
  const uint64_t count = uint64_t{ImageWidth()} * ImageHeight();
  if (count == 0) return;
  OwnerImage().ReservePixelBytes(count);
  // Zeroed pages come straight from the system, so calloc zeroes only what the heap reuses.
  auto* bytes = static_cast<uint8_t*>(zeroed ? std::calloc(count, 1) : std::malloc(count + slack));
  if (bytes == nullptr) {
    OwnerImage().ReleasePixelBytes(count);
    throw EOutOfMemory("Out of memory");
  }
  pixels_.reset(bytes);
  pixelCount_ = static_cast<int64_t>(count);
}

void TGIFSubImage::ReleasePixels() {
  if (!pixels_) return;
  pixels_.reset();
  OwnerImage().ReleasePixelBytes(static_cast<uint64_t>(pixelCount_));
  pixelCount_ = 0;
}

bool TGIFSubImage::IsEmpty() const {
  return !pixels_ || pixelCount_ == 0 || ImageHeight() == 0 || ImageWidth() == 0;
}

TGIFColorMap& TGIFSubImage::ActiveColorMap() const {
  if (localColorMap_.ColorCount() > 0) return localColorMap_;
  TGIFGlobalColorMap& global = OwnerImage().HeaderItem().GlobalColorMap();
  return global.ColorCount() > 0 ? static_cast<TGIFColorMap&>(global) : localColorMap_;
}

TPaletteHandle TGIFSubImage::FramePalette() {
  if (palette_.Get() != 0) return palette_.Get();
  if (OwnerImage().UsesWebPalette()) {
    palette_.Reset(MakeWebPalette());
    return palette_.Get();
  }
  if (localColorMap_.ColorCount() > 0) {
    palette_.Reset(localColorMap_.MakePaletteHandle());
    return palette_.Get();
  }
  return OwnerImage().Palette();
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
  ClearFrame();
  extensions_.LoadFromStream(stream);

  uint8_t b = 0;
  if (!ReadByteOrEnd(stream, b)) return;  // extensions at the end of the data: no image
  StepBack(stream);
  if (b == Trailer || b == Filler) return;

  // The byte met here is the first of the ten, whatever it is.
  ReadExact(stream, descriptor_.data(), static_cast<int64_t>(descriptor_.size()));
  if (ImageHeight() == 0 || ImageWidth() == 0) {
    const TGIFHeader& screen = OwnerImage().HeaderItem();
    SetImageHeight(screen.LogicalScreenHeight());
    SetImageWidth(screen.LogicalScreenWidth());
    ReportWarning(GIFSeverityWarning, gifmsg::ImageExceedsScreen);
  }
  if ((PackedFields() & 0x80) != 0) {
    const int count = 2 << (PackedFields() & 0x07);
    if (count < 2 || count > TGIFColorMap::MaxColors) RaiseGIFError(gifmsg::BadImageColorCount);
    // Held until the frame is freed, like every model byte of an item.
    ChargeModelBytes(uint64_t{TGIFColorMap::MaxColors} * sizeof(TGIFColor) + kHeapBlockOverhead);
    localColorMap_.LoadFromStream(stream, count);
  }
  DecodeImageData(*this, stream);
}

uint8_t TGIFSubImage::PreFillValue() const {
  return isTransparent_ && graphicControl_ != nullptr ? graphicControl_->TransparentColorIndex()
                                                      : 0;
}

void DecodeImageData(TGIFSubImage& frame, TStream& stream) {
  frame.AllocatePixelsForDecoder();
  FrameWarnings warnings(frame);
  DecodeLzw(stream,
            LzwTarget{frame.Pixels(), frame.ImageWidth(), frame.ImageHeight(), frame.IsInterlaced(),
                      frame.PreFillValue(), kLzwSlack},
            warnings);
}

void TGIFImageList::LoadFromStream(TStream& stream) {
  uint8_t b = 0;
  for (;;) {
    do {
      if (!ReadByteOrEnd(stream, b)) return;
    } while (b == Filler);
    StepBack(stream);
    if (b == Trailer) return;
    if (b != ExtensionIntroducer && b != ImageSeparator) {
      // Left for the trailer check, which reads it next.
      ReportWarning(GIFSeverityWarning, gifmsg::UnknownBlockType);
      return;
    }
    auto frame = std::make_unique<TGIFSubImage>(OwnerImage());
    frame->LoadFromStream(stream);
    const int index = Append(std::move(frame));
    try {
      // Nothing here renders on load, so RedrawNow stays false.
      OwnerImage().NotifyProgress(*this, TProgressStage::Running, PercentOfStream(stream), false);
    } catch (...) {
      DeleteAt(index);
      throw;
    }
  }
}

void TGIFTrailer::LoadFromStream(TStream& stream) {
  uint8_t b = 0;
  if (ReadByteOrEnd(stream, b) && b != Trailer)
    ReportWarning(GIFSeverityWarning, gifmsg::BadTrailer);
}

}  // namespace qv
