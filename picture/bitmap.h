#pragma once

#include "picture/graphic.h"

namespace qv {

// A device-independent bitmap ("bmp"). Only the headers are read: the size is all the tool needs.
class TBitmap final : public TGraphic {
 public:
  static const TGraphicClass Class;

  const char* ClassName() const override { return "TBitmap"; }
  void LoadFromStream(TStream& stream) override;
  int Width() override { return width_; }
  int Height() override { return height_; }
  bool Empty() override { return !loaded_; }

 private:
  int width_ = 0;
  int height_ = 0;
  bool loaded_ = false;
};

}  // namespace qv
