/*
 * Ties the registered picture formats to a FormatUnits object's lifetime, with JPEG's own
 * registration kept here.
 */
#include "driver/units.h"

#include "gif/unit.h"
#include "picture/jpeg.h"
#include "picture/registry.h"

namespace qv {
namespace {

void JpegUnitStart() {
  RegisterFileFormat("jpeg", "JPEG-Grafikdatei", TJPEGImage::Class);
  RegisterFileFormat("jpg", "JPEG-Grafikdatei", TJPEGImage::Class);
}

void JpegUnitEnd() {
  // Takes the class, not an extension, so one call answers both registrations above.
  UnregisterGraphicClass(TJPEGImage::Class);
}

}  // namespace

FormatUnits::FormatUnits() {
  StartPlatformFormats();
  GifUnitStart();
  JpegUnitStart();
}

FormatUnits::~FormatUnits() {
  JpegUnitEnd();
  GifUnitEnd();
  EndPlatformFormats();
}

}  // namespace qv
