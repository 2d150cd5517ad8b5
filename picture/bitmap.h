#pragma once

#include "picture/graphic.h"

namespace qv {

// A device-independent bitmap ("bmp"). Only the headers are read: the size is all the tool needs.
class TBitmap final : public TMeasuredGraphic {
 public:
  static const TGraphicClass Class;

  const char* ClassName() const override { return "TBitmap"; }
  void LoadFromStream(TStream& stream) override;
};

}  // namespace qv
