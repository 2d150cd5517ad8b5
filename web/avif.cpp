// AVIF as Chromium takes it: libavif parses the container (the primary item, or the first track
// of an image sequence); the size is the item's, cropped by a clean aperture only when that
// aperture is valid and starts at the top-left corner (Chromium ignores other apertures), then
// turned by a quarter when irot says 90 or 270 degrees. Mirroring (imir) and pixel aspect (pasp)
// keep the size. A file whose boxes end early shows nothing; truncated image data keeps the size.
#include <avif/avif.h>

#include <utility>

#include "web/formats.h"

namespace qv::web {
namespace {

struct TAvifDecoder {
  avifDecoder* Decoder = avifDecoderCreate();
  ~TAvifDecoder() {
    if (Decoder != nullptr) avifDecoderDestroy(Decoder);
  }
  TAvifDecoder() = default;
  TAvifDecoder(const TAvifDecoder&) = delete;
  TAvifDecoder& operator=(const TAvifDecoder&) = delete;
};

// Sets the decoder up for the file, without strictness beyond the browser's. (The library keeps its
// own pixel limit of 16384 x 16384, which it does not let a caller raise to the browser's 2^29 - 1;
// an AVIF between the two is refused here and shown by Chromium.)
avifResult Parse(avifDecoder* decoder, TBytes file) {
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  const avifResult set = avifDecoderSetIOMemory(decoder, file.data(), file.size());
  return set != AVIF_RESULT_OK ? set : avifDecoderParse(decoder);
}

}  // namespace

TBrowserSize MeasureAvif(TBytes file) {
  TAvifDecoder avif;
  if (avif.Decoder == nullptr) return Refused("avif", "no memory for the decoder");
  const avifResult parsed = Parse(avif.Decoder, file);
  if (parsed != AVIF_RESULT_OK) {
    return Refused("avif",
                   std::string("the container does not parse: ") + avifResultToString(parsed));
  }
  const avifImage& image = *avif.Decoder->image;
  uint64_t width = image.width, height = image.height;
  if (image.transformFlags & AVIF_TRANSFORM_CLAP) {
    avifCropRect crop{};
    avifDiagnostics diagnostics{};
    if (avifCropRectConvertCleanApertureBox(&crop, &image.clap, image.width, image.height,
                                            image.yuvFormat, &diagnostics) &&
        crop.x == 0 && crop.y == 0) {
      width = crop.width;
      height = crop.height;
    }
  }
  if ((image.transformFlags & AVIF_TRANSFORM_IROT) && (image.irot.angle % 2) == 1) {
    std::swap(width, height);
  }
  return RasterSize("avif", width, height);
}

std::string DecodeAvif(TBytes file) {
  TAvifDecoder avif;
  if (avif.Decoder == nullptr) return "no memory for the decoder";
  avifResult result = Parse(avif.Decoder, file);
  if (result == AVIF_RESULT_OK) result = avifDecoderNextImage(avif.Decoder);
  return result == AVIF_RESULT_OK ? std::string() : avifResultToString(result);
}

}  // namespace qv::web
