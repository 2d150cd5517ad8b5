#include "driver/units.h"

#include "picture/jpeg.h"
#include "picture/registry.h"

namespace qv {
namespace {

void JpegUnitStart() {
  RegisterFileFormat("jpeg", "JPEG-Grafikdatei", TJPEGImage::Class);
  RegisterFileFormat("jpg", "JPEG-Grafikdatei", TJPEGImage::Class);
}

void JpegUnitEnd() {
  UnregisterGraphicClass(TJPEGImage::Class);
}

}  // namespace

FormatUnits::FormatUnits() {
  StartPlatformFormats();
  // ---- GIF reader: GifUnitStart() goes here, between the platform's formats and JPEG. ----
  JpegUnitStart();
}

FormatUnits::~FormatUnits() {
  JpegUnitEnd();
  // ---- GIF reader: GifUnitEnd() goes here. ----
  EndPlatformFormats();
}

}  // namespace qv
