#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "picture/exif.h"
#include "picture/graphic.h"

namespace qv {

// A JPEG picture ("jpeg", "jpg") measured from its frame header through libjpeg. No compressed
// data is decoded, so a file damaged after its header still answers its size. The size is the one
// a browser shows: an EXIF orientation of 5 to 8 (a quarter turn) swaps width and height.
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
  TPaletteHandle Palette() override;

  // The size stored in the frame header, before any turn.
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }
  // The EXIF orientation value found (also one outside 1 to 8); nothing without a readable one.
  std::optional<int> Orientation() const { return orientation_; }

 private:
  TPaletteHandle palette_ = 0;
  int width_ = 0;
  int height_ = 0;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  std::optional<int> orientation_;
};

struct TJPEGHeaderSize {
  int Width = 0;   // as stored in the frame header
  int Height = 0;  // as stored in the frame header
  // Tag 0x0112 (SHORT, count 1) of IFD 0 in the first APP1 segment that begins with "Exif\0\0".
  std::optional<int> Orientation;
  TExifDensity Density;  // of the same segment
  // Whether the library tells the colour space (grey, YCbCr, RGB, CMYK, YCCK): a frame of two
  // components, say, has none, and browsers show nothing for it.
  bool KnownColourSpace = true;
};

// Registers "jpeg" and "jpg" (TJPEGImage) with the format registry; runs after the GIF unit's
// start.
void JpegUnitStart();
// Takes TJPEGImage out of the format registry.
void JpegUnitEnd();

// The header of JPEG data in memory as the library reads it up to the first scan, or why not.
struct TJPEGHeaderRead {
  std::optional<TJPEGHeaderSize> Header;  // nothing when the library gave up
  int MessageCode = 0;                    // the library's code of the error then
  // The data ended inside the header: before the library gave up, or inside the start of scan,
  // which the library then ends with bytes of its own (the header is read all the same).
  bool DataEnded = false;
};
TJPEGHeaderRead TryReadJPEGHeader(std::span<const uint8_t> data);

// Reads the header of the JPEG data in memory and the EXIF orientation; raises EJPEG "JPEG-Fehler
// #n" with the library's message code when the library gives up.
TJPEGHeaderSize ReadJPEGHeader(std::span<const uint8_t> data);

}  // namespace qv
