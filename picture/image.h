#pragma once

#include <memory>

#include "picture/picture.h"

namespace qv {

// The image holder: owns its picture and, when AutoSize is on, takes over the picture's size on
// every change. Nothing is drawn.
class TImage final : public TObject {
 public:
  TImage();

  const char* ClassName() const override { return "TImage"; }
  TPicture& Picture() { return *picture_; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int value) { width_ = value; }
  void SetHeight(int value) { height_ = value; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);

  bool Transparent = false;
  bool Stretch = false;
  TProgressEvent OnProgress;

 private:
  // The queries a change notification makes of the installed picture object, in their order.
  void PictureChanged();
  void AdjustSize(TGraphic& graphic);

  int width_ = 105;
  int height_ = 105;
  bool autoSize_ = false;
  std::unique_ptr<TPicture> picture_;
};

}  // namespace qv
