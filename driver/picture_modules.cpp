/*
 * Brackets a run with the picture modules' start and end calls; the object must outlive every
 * load.
 */
#include "driver/picture_modules.h"

#include "gif/unit.h"
#include "picture/jpeg.h"
#include "picture/registry.h"

namespace qv {

PictureModules::PictureModules() {
  StartPlatformFormats();
  GifUnitStart();
  JpegUnitStart();
}

PictureModules::~PictureModules() {
  JpegUnitEnd();
  GifUnitEnd();
  EndPlatformFormats();
}

}  // namespace qv
