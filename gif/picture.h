#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gif/errors.h"
#include "gif/items.h"
#include "picture/budgets.h"
#include "picture/graphic.h"
#include "platform/palette.h"
#include "platform/stream.h"

namespace qv {

class TGIFImageList;
class TGIFHeader;

// Receives every warning: the sender (an item, a list or a colour table), severity 1, the text.
using TGIFWarningHandler =
    std::function<void(TObject& sender, TGIFSeverity severity, const char* message)>;

// The GIF picture: header with the global colour table, frames in stream order. Its size is the
// logical screen size exactly as stored.
class TGIFImage : public TGraphic, public TGIFItemOwner {
 public:
  // The two render option bits the palette query looks at.
  static constexpr uint16_t DefaultRenderOptions = 0x060F;
  static constexpr uint16_t RenderOptionWebPalette = 0x0200;
  static constexpr uint16_t RenderOptionWebPaletteOnPaletteDisplay = 0x0400;

  TGIFImage();
  ~TGIFImage() override;
  TGIFImage(const TGIFImage&) = delete;
  TGIFImage& operator=(const TGIFImage&) = delete;

  const char* ClassName() const override { return "TGIFImage"; }

  void LoadFromStream(TStream& stream) override;
  int Width() override;
  int Height() override;
  bool Empty() override;
  // The picture's palette: the web palette when the render options ask for it, else one made from
  // the global table, else the first frame's; the query raises when no table is found anywhere.
  TPaletteHandle Palette() override;
  void SetPalette(TPaletteHandle value) override;

  // Drops every frame, empties the global colour table, sets the screen size to 0 and deletes the
  // palette.
  void ResetContent();

  TGIFImageList& FrameList() const { return *frameList_; }
  TGIFHeader& HeaderItem() const override { return *header_; }
  bool UsesWebPalette() const override;

  // Calls WarningHandler when it is set; otherwise the warning is dropped.
  void ReportWarning(TObject& sender, TGIFSeverity severity, const char* message) override;
  void NotifyProgress(TObject& sender, TProgressStage stage, uint8_t percentDone,
                      bool redrawNow) override;

  void ReservePixelBytes(uint64_t count) override;
  void ReleasePixelBytes(uint64_t count) override;
  uint64_t PixelBytesInUse() const { return pixelBytesInUse_; }
  void ReserveModelBytes(uint64_t count) override;
  void ReleaseModelBytes(uint64_t count) override;
  uint64_t ModelBytesInUse() const { return modelBytesInUse_; }
  uint64_t ModelBudget() const { return modelBudget_; }
  // kModelBudget unless set; tests set small budgets to reach its edge with small files.
  void SetModelBudget(uint64_t value) { modelBudget_ = value; }

  // 0 without frames or local tables.
  int LocalColorIndexBits() const override;

  uint16_t RenderOptions = DefaultRenderOptions;
  TGIFWarningHandler WarningHandler;

 private:
  bool inPaletteQuery_ = false;
  std::unique_ptr<TGIFImageList> frameList_;
  std::unique_ptr<TGIFHeader> header_;
  TOwnedPalette palette_;
  uint64_t pixelBytesInUse_ = 0;
  uint64_t modelBytesInUse_ = 0;
  uint64_t modelBudget_ = kModelBudget;
};

// The class reference the GIF unit registers with the picture service.
extern const TGraphicClass GIFImageClass;

// The fixed 216-colour palette: entry 36r + 6g + b has red 51r, green 51g, blue 51b, flags 0.
// The caller owns the palette.
TPaletteHandle MakeWebPalette();

// True when the screen shows at most 8 bits per pixel; computed from the screen constants and set
// again at GIF unit start. Tests may set it.
bool PaletteDisplay();
void SetPaletteDisplay(bool value);

}  // namespace qv
