#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "web/browser_size.h"

namespace qv::web {

// The picture formats a browser tells from their first bytes.
enum class TRasterFormat { None, Png, Gif, Jpeg, Webp, Avif, Bmp, Ico };

// The raster format of the bytes, as Blink sniffs it: never from fewer than 14 bytes (the longest
// signature, "RIFF????WEBPVP"), in Blink's order.
TRasterFormat SniffRaster(std::span<const uint8_t> bytes);

// A format no browser shows, told from its signature (TIFF, HEIC, JPEG XL, PSD, QOI, PDF, ...), or
// a PNG or GIF whose signature the browser's sniffing takes for nothing; Unknown for anything
// else.
TPictureFormat UnshownFormat(std::span<const uint8_t> bytes);

// Whether an ISO base media file (HEIF, AVIF, MP4) declares the brand in its leading ftyp box,
// as major or compatible brand.
bool HasFtypBrand(std::span<const uint8_t> bytes, const char brand[4]);

}  // namespace qv::web
