#include "picture/image.h"

#include "picture/icon.h"
#include "picture/metafile.h"

namespace qv {

TImage::TImage() : picture_(std::make_unique<TPicture>()) {
  picture_->OnChange = [this](TObject&) { PictureChanged(); };
  // The holder's progress callback has no effect unless someone listens.
  picture_->OnProgress = [this](TObject& sender, TProgressStage stage, uint8_t percent, bool redraw,
                                const TRect& rect, const std::string& msg) {
    if (OnProgress) OnProgress(sender, stage, percent, redraw, rect, msg);
  };
}

void TImage::SetAutoSize(bool value) {
  autoSize_ = value;
  if (autoSize_ && picture_->Graphic() != nullptr) AdjustSize(*picture_->Graphic());
}

void TImage::AdjustSize(TGraphic& graphic) {
  if (graphic.Width() <= 0 || graphic.Height() <= 0) return;
  // The size is asked for once more while the bounds are set, as the control does.
  graphic.Width();
  graphic.Height();
  const int width = graphic.Width();
  const int height = graphic.Height();
  width_ = width;
  height_ = height;
}

void TImage::PictureChanged() {
  TGraphic* graphic = picture_->Graphic();
  if (graphic == nullptr) return;
  if (autoSize_) AdjustSize(*graphic);
  if (dynamic_cast<TMetafile*>(graphic) == nullptr && dynamic_cast<TIcon*>(graphic) == nullptr) {
    graphic->SetTransparent(Transparent);
  }
  // Whether the picture covers the holder: an opaque picture at least as large needs no
  // background.
  if (!graphic->Transparent() && !Stretch) {
    if (!(graphic->Width() < width_)) graphic->Height();
  }
  if (graphic->PaletteModified) {
    if (graphic->Palette() == 0) graphic->PaletteModified = false;
  }
}

}  // namespace qv
