// JPEG as Chromium takes it: libjpeg's header read up to the first scan (a file that ends before
// the start of scan shows nothing, damage inside the scans never takes the size away), the frame
// header's size turned by a quarter when the EXIF orientation is 5 to 8, and Blink's pixel limit.
#include <utility>

#include "picture/errors.h"
#include "picture/jpeg.h"
#include "web/formats.h"

namespace qv::web {

TBrowserSize MeasureJpeg(TBytes file) {
  TJPEGHeaderSize header;
  try {
    header = ReadJPEGHeader(file);
  } catch (const Exception& e) {
    return Refused("jpeg", "the header does not read: " + e.Message());
  }
  uint64_t width = static_cast<uint64_t>(header.Width);
  uint64_t height = static_cast<uint64_t>(header.Height);
  if (OrientationSwapsSides(header.Orientation)) std::swap(width, height);
  return RasterSize("jpeg", width, height);
}

}  // namespace qv::web
