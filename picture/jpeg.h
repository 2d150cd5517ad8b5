#pragma once

#include <cstdint>
#include <span>

#include "picture/graphic.h"

namespace qv {

// A JPEG picture ("jpeg", "jpg") measured from its frame header through libjpeg. No compressed
// data is decoded, so a file damaged after its header still answers its size.
class TJPEGImage final : public TGraphic {
 public:
  static const TGraphicClass Class;

  const char* ClassName() const override { return "TJPEGImage"; }
  void LoadFromStream(TStream& stream) override;
  int Width() override { return width_; }
  int Height() override { return height_; }
  bool Empty() override { return width_ == 0 && height_ == 0; }
  ~TJPEGImage() override;
  // None on a screen of more than 8 bits per pixel; on a palette screen the screen's halftone
  // palette, made on first demand (the image is never decoded for it).
  HPALETTE Palette() override;

 private:
  HPALETTE palette_ = 0;
  int width_ = 0;
  int height_ = 0;
};

struct TJPEGHeaderSize {
  int Width = 0;
  int Height = 0;
};

// Registers "jpeg" and "jpg" (TJPEGImage) with the format registry; runs after the GIF unit's
// start.
void JpegUnitStart();
// Takes TJPEGImage out of the format registry.
void JpegUnitEnd();

// Reads the header of the JPEG data in memory; raises EJPEG "JPEG-Fehler #n" with the library's
// message code when the library gives up.
TJPEGHeaderSize ReadJPEGHeader(std::span<const uint8_t> data);

}  // namespace qv
