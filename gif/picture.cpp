/*
 * Loads a GIF picture and answers for its size, its palette and the memory its parts use. A load
 * empties the picture, then reads header, frames and trailer from one stream in that order,
 * reporting progress around the work. The palette is made at the first query and kept in palette_
 * until it is replaced or the content is reset. Two byte counters, one for pixels and one for the
 * model, refuse reservations beyond their budgets.
 */
#include "gif/picture.h"

#include <algorithm>

#include "gif/frames.h"
#include "gif/header.h"
#include "platform/screen.h"

namespace qv {
namespace {

// The screen constant is read once, at the first call; the reference lets SetPaletteDisplay
// overwrite that same value.
bool& PaletteDisplayFlag() {
  static bool paletteDisplay = screen::IsPaletteDisplay;
  return paletteDisplay;
}

// Clears the in-query flag on every way out of the palette query.
class PaletteQueryGuard {
 public:
  explicit PaletteQueryGuard(bool& flag) : flag_(flag) { flag_ = true; }
  PaletteQueryGuard(const PaletteQueryGuard&) = delete;
  PaletteQueryGuard& operator=(const PaletteQueryGuard&) = delete;
  ~PaletteQueryGuard() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

TGIFImage::TGIFImage()
    : frameList_(std::make_unique<TGIFImageList>(*this)),
      header_(std::make_unique<TGIFHeader>(*this)) {
  ResetContent();
}

TGIFImage::~TGIFImage() {
  // Uses both the list and the header, so it must run before either is released. Left to default
  // destruction, header_ would go first, being declared after frameList_.
  ResetContent();
  // Frames before the header, while the picture is still whole: their tables report to it.
  frameList_.reset();
  header_.reset();
}

void TGIFImage::ResetContent() {
  frameList_->ClearItems();
  header_->GlobalColorMap().ClearColors();
  header_->SetLogicalScreenWidth(0);
  header_->SetLogicalScreenHeight(0);
  header_->PreparePackedFields();
  palette_.Reset();
}

void TGIFImage::LoadFromStream(TStream& stream) {
  NotifyProgress(*this, TProgressStage::Starting, 0, false);
  ResetContent();
  const int64_t start = stream.Position();
  try {
    header_->LoadFromStream(stream);
    frameList_->LoadFromStream(stream);
    TGIFTrailer trailer(*this);
    trailer.LoadFromStream(stream);
  } catch (...) {
    // A failed load leaves the stream where it started, so the caller can read the same bytes
    // again.
    stream.SetPosition(start);
    NotifyProgress(*this, TProgressStage::Ending, 0, true);
    throw;
  }
  NotifyProgress(*this, TProgressStage::Ending, 100, true);
}

int TGIFImage::Width() {
  return header_->LogicalScreenWidth();
}
int TGIFImage::Height() {
  return header_->LogicalScreenHeight();
}
bool TGIFImage::Empty() {
  return frameList_->ItemCount() == 0;
}

bool TGIFImage::UsesWebPalette() const {
  // The default options 0x060F hold both bits, so by default the web palette is used only on a
  // palette display.
  return (RenderOptions & RenderOptionWebPalette) != 0 &&
         ((RenderOptions & RenderOptionWebPaletteOnPaletteDisplay) == 0 || PaletteDisplay());
}

TPaletteHandle TGIFImage::Palette() {
  // A frame without colours asks its picture again: that second entry finds no table anywhere.
  if (inPaletteQuery_) RaiseGIFError(gifmsg::NoColorTable);
  const PaletteQueryGuard guard(inPaletteQuery_);
  // A kept palette wins over the render options: changing them later has no effect until palette_
  // is reset.
  if (palette_.Get() != 0) return palette_.Get();
  if (UsesWebPalette()) {
    palette_.Reset(MakeWebPalette());
    return palette_.Get();
  }
  if (header_->GlobalColorMap().ColorCount() > 0) {
    palette_.Reset(header_->GlobalColorMap().MakePaletteHandle());
    return palette_.Get();
  }
  // The frame's palette is handed on without being kept in palette_.
  if (frameList_->ItemCount() > 0) return frameList_->FrameAt(0).FramePalette();
  return 0;
}

void TGIFImage::SetPalette(TPaletteHandle value) {
  palette_.Reset(value);
}

void TGIFImage::ReportWarning(TObject& sender, TGIFSeverity severity, const char* message) {
  if (WarningHandler) WarningHandler(sender, severity, message);
}

void TGIFImage::NotifyProgress(TObject& sender, TProgressStage stage, uint8_t percentDone,
                               bool redrawNow) {
  Progress(sender, stage, percentDone, redrawNow, TRect{}, gifmsg::Loading);
}

void TGIFImage::ReservePixelBytes(uint64_t count) {
  // Comparing with what is left, not with a sum, keeps a huge count from wrapping past the check.
  if (count > kPixelBudget - pixelBytesInUse_) throw EOutOfMemory("Out of memory");
  pixelBytesInUse_ += count;
}

void TGIFImage::ReleasePixelBytes(uint64_t count) {
  pixelBytesInUse_ -= std::min(count, pixelBytesInUse_);
}

void TGIFImage::ReserveModelBytes(uint64_t count) {
  // SetModelBudget may drop the budget below what is in use. With 100 in use and a budget of 60,
  // the unsigned subtraction alone would wrap and let nearly any count through.
  if (modelBytesInUse_ > modelBudget_ || count > modelBudget_ - modelBytesInUse_) {
    throw EOutOfMemory("Out of memory");
  }
  modelBytesInUse_ += count;
}

void TGIFImage::ReleaseModelBytes(uint64_t count) {
  // Releasing more than is reserved stops at 0 instead of wrapping.
  modelBytesInUse_ -= std::min(count, modelBytesInUse_);
}

int TGIFImage::LocalColorIndexBits() const {
  int bits = 0;
  for (int i = 0; i < frameList_->ItemCount(); ++i) {
    bits = std::max(bits, frameList_->FrameAt(i).LocalColorMap().IndexBits());
  }
  return bits;
}

const TGraphicClass GIFImageClass{
    "TGIFImage", []() -> std::unique_ptr<TGraphic> { return std::make_unique<TGIFImage>(); }};

TPaletteHandle MakeWebPalette() {
  TLogPalette palette;
  palette.Version = 0x300;
  palette.Entries.resize(216);
  // Six levels per channel, 0 to 5 * 51 = 255; the last entry is 180 + 30 + 5 = 215.
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        TPaletteEntry& entry = palette.Entries[static_cast<size_t>(36 * r + 6 * g + b)];
        entry.Red = static_cast<uint8_t>(r * 51);
        entry.Green = static_cast<uint8_t>(g * 51);
        entry.Blue = static_cast<uint8_t>(b * 51);
        entry.Flags = 0;
      }
    }
  }
  return NewPalette(palette);
}

bool PaletteDisplay() {
  return PaletteDisplayFlag();
}
void SetPaletteDisplay(bool value) {
  PaletteDisplayFlag() = value;
}

}  // namespace qv
