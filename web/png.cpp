// PNG and APNG as Chromium takes them. The browser reads every chunk up to the first IDAT before
// it gives a size, and refuses the picture when that part is wrong:
// - the first chunk is IHDR, 13 bytes long, with a valid CRC; width and height 1 to 2^31 - 1, a
//   bit depth that the colour type allows, compression, filter method 0, interlace 0 or 1;
// - every chunk before the first IDAT is whole and at most 2^31 - 1 bytes long (the IDAT's own
//   length may be anything); a critical chunk (PLTE) with a bad CRC, a second IHDR or PLTE,
//   IEND, or an unknown critical chunk refuses the picture, and so does a PLTE of fewer than 3
//   or more than 768 bytes, whatever the colour type; an ancillary chunk with a bad CRC is
//   skipped;
// - an fcTL before the first IDAT (with or without acTL) must frame the whole picture (its width
//   and height, offset 0), and only one may come;
// - the first eXIf chunk before the first IDAT with a valid CRC turns the picture by its
//   orientation as a JPEG's EXIF does (later ones, and one after IDAT, do not count); its density
//   changes nothing (Chromium 156 corrects only JPEG by it).
// What follows the first IDAT's chunk header (the data, its CRCs, later chunks, a missing IEND)
// never takes the size away: the browser shows what decodes.
#include <spng.h>
#include <zlib.h>

#include <cstring>
#include <optional>
#include <vector>

#include "picture/exif.h"
#include "platform/c_handle.h"
#include "web/formats.h"

namespace qv::web {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

bool IsType(const uint8_t* type, const char* name) {
  return std::memcmp(type, name, 4) == 0;
}

bool BitDepthAllowed(unsigned colourType, unsigned depth) {
  switch (colourType) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

bool CrcMatches(const uint8_t* typeAndData, uint32_t length) {
  const uLong crc = crc32(0L, typeAndData, static_cast<uInt>(length) + 4);
  return crc == Be32(typeAndData + 4 + length);
}

}  // namespace

TBrowserSize MeasurePng(TBytes file) {
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
    return Refused(TPictureFormat::Png, TRefusal::PngNoSignature);
  }
  // Signature, IHDR's length and type, its 13 bytes and CRC.
  if (file.size() < 8 + 8 + 13 + 4) return Refused(TPictureFormat::Png, TRefusal::PngEndsInIhdr);
  const uint8_t* ihdr = file.data() + 8;
  if (Be32(ihdr) != 13 || !IsType(ihdr + 4, "IHDR")) {
    return Refused(TPictureFormat::Png, TRefusal::PngFirstChunkNotIhdr);
  }
  if (!CrcMatches(ihdr + 4, 13)) return Refused(TPictureFormat::Png, TRefusal::PngIhdrBadCrc);
  const uint32_t width = Be32(ihdr + 8);
  const uint32_t height = Be32(ihdr + 12);
  const unsigned depth = ihdr[16], colourType = ihdr[17];
  if (width > kMaxChunkLength || height > kMaxChunkLength) {
    return Refused(TPictureFormat::Png, TRefusal::PngSideTooLarge);
  }
  if (!BitDepthAllowed(colourType, depth)) {
    return Refused(
        TPictureFormat::Png, TRefusal::PngBadBitDepth,
        "bit depth " + std::to_string(depth) + " with colour type " + std::to_string(colourType));
  }
  if (ihdr[18] != 0 || ihdr[19] != 0 || ihdr[20] > 1) {
    return Refused(TPictureFormat::Png, TRefusal::PngBadMethod);
  }

  TPictureFormat format = TPictureFormat::Png;
  bool palette = false, frameControl = false;
  std::optional<TExifFields> exif;
  size_t at = 8 + 25;
  for (;;) {
    if (file.size() - at < 8) return Refused(format, TRefusal::PngEndsBeforeData);
    const uint32_t length = Be32(file.data() + at);
    const uint8_t* type = file.data() + at + 4;
    // The size is known at the first IDAT's header, however much of its data follows, even a
    // length above 2^31 - 1.
    if (IsType(type, "IDAT")) break;
    if (length > kMaxChunkLength) return Refused(format, TRefusal::PngChunkTooLong);
    if (file.size() - at - 8 < uint64_t{length} + 4) {
      return Refused(format, TRefusal::PngEndsInChunk);
    }
    const bool critical = (type[0] & 0x20) == 0;
    const bool crcOk = CrcMatches(type, length);
    if (critical) {
      if (!crcOk) return Refused(format, TRefusal::PngCriticalBadCrc);
      if (IsType(type, "PLTE")) {
        if (palette) return Refused(format, TRefusal::PngSecondPlte);
        // Whatever the colour type: from one entry of three bytes to 256 entries; bytes after
        // the last whole entry do not count (Chromium probe, 156: 4 and 767 bytes show).
        if (length < 3 || length > 3 * 256) {
          return Refused(format, TRefusal::PngBadPlteLength);
        }
        palette = true;
      } else if (IsType(type, "IHDR")) {
        return Refused(format, TRefusal::PngSecondIhdr);
      } else if (IsType(type, "IEND")) {
        return Refused(format, TRefusal::PngIendBeforeData);
      } else {
        return Refused(format, TRefusal::PngUnknownCritical);
      }
    } else if (crcOk && IsType(type, "eXIf") && !exif) {
      exif = ReadExifBlock({type + 4, length});
    } else if (crcOk && IsType(type, "acTL") && length == 8) {
      if (Be32(type + 4) > 0) format = TPictureFormat::Apng;
    } else if (crcOk && IsType(type, "fcTL") && length == 26) {
      const uint8_t* fields = type + 4;
      if (frameControl) return Refused(format, TRefusal::PngTwoFctl);
      frameControl = true;
      if (Be32(fields + 4) != width || Be32(fields + 8) != height || Be32(fields + 12) != 0 ||
          Be32(fields + 16) != 0) {
        return Refused(format, TRefusal::PngFirstFrameNotWhole);
      }
    }
    at += 8 + size_t{length} + 4;
  }
  if (exif && OrientationSwapsSides(exif->Orientation)) return RasterSize(format, height, width);
  return RasterSize(format, width, height);
}

TDecodeResult DecodePng(TBytes file) {
  // The browser shows a picture whose zlib streams end in a wrong Adler-32, every row as it
  // inflated; so the check is off, and zlib does not compute the sum at all.
  const TCHandle<spng_ctx, spng_ctx_free> png(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
  if (png == nullptr) return DecodeFailed(TDecodeProblem::NoMemory);
  spng_ctx* ctx = png.get();
  // The browser skips ancillary chunks with a bad CRC and keeps a critical one's check.
  spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  spng_set_image_limits(ctx, 0x7FFFFFFF, 0x7FFFFFFF);
  spng_set_png_buffer(ctx, file.data(), file.size());
  spng_ihdr ihdr{};
  int error = spng_get_ihdr(ctx, &ihdr);
  if (error == 0 && !WithinPixelBudget(ihdr.width, ihdr.height)) return OverPixelBudget();
  size_t imageSize = 0;
  if (error == 0) error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &imageSize);
  if (error == 0)
    error = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_PROGRESSIVE);
  if (error == 0) {
    std::vector<uint8_t> row(size_t{ihdr.width} * 4);
    while ((error = spng_decode_row(ctx, row.data(), row.size())) == 0) {
    }
    if (error == SPNG_EOI) return {};
  }
  // libspng's end-of-data codes say the data ends early; anything else is damage.
  const bool early = error == SPNG_IO_EOF || error == SPNG_EOF;
  return DecodeFailed(early ? TDecodeProblem::EndsEarly : TDecodeProblem::Damaged,
                      "libspng error " + std::to_string(error));
}

}  // namespace qv::web
