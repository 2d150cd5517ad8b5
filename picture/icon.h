#pragma once

#include "picture/graphic.h"

namespace qv {

// An icon ("ico"). It always shows at the system's standard icon size, whatever sizes the file
// stores, so only the file's type word is checked.
class TIcon final : public TGraphic {
 public:
  static const TGraphicClass Class;

  const char* ClassName() const override { return "TIcon"; }
  void LoadFromStream(TStream& stream) override;
  int Width() override;
  int Height() override;
  bool Empty() override { return !loaded_; }

 private:
  bool loaded_ = false;
};

}  // namespace qv
