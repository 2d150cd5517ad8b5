// BMP as Chromium takes it. The size is known once the info header is read whole; Blink refuses:
// - an info header of a size other than 12 (OS/2 1.x), 40, 52, 56, 108, 124 (Windows), or 16 to
//   64 in steps of 4 and 42, 46 (OS/2 2.x);
// - a width of 0 or less, a height of 0, either side of 65536 or more (a top-down picture, of a
//   negative height, shows with any header: Chromium probe, 156);
// - bit depths other than 1, 4, 8, 24, or with a Windows header also 2, 16, 32;
// - compressions that do not fit the depth: RGB without bits, RLE8 above 8 bits, RLE4 above 4,
//   bit fields (3, and alpha bit fields 6) other than 16 or 32 bits or with an OS/2 header, JPEG
//   and PNG (4, 5) always, OS/2 Huffman (3 with an OS/2 2.x header) always, OS/2 RLE24 (4 with an
//   OS/2 2.x header) other than 24 bits, and any compression above 6.
// - a colour table that runs past the end of the file: the colours used (at most, and by default,
//   2^bits), 3 bytes an entry with the core header, 4 with the others; only pictures of fewer than
//   16 bits have one. (Where the pixel data begins does not matter: a table that overlaps it is
//   cut short.)
// - bit masks (compressions 3 and 6) that are not contiguous or reach past the pixel's bits; the
//   alpha mask counts where the header has one (56 bytes and more) or compression 6 adds it.
//   After a 40-byte header the masks follow it, and the pixel data may not begin before their end.
// Pixel data missing at the end of the file does not take the size away.
#include <algorithm>
#include <string>
#include <utility>

#include "web/formats.h"

namespace qv::web {
namespace {

enum class THeaderKind { Os21, Os22, Windows };

bool HeaderKindOfSize(uint32_t size, THeaderKind& kind) {
  if (size == 12) {
    kind = THeaderKind::Os21;
  } else if (size == 40 || size == 52 || size == 56 || size == 108 || size == 124) {
    kind = THeaderKind::Windows;
  } else if (size >= 16 && size <= 64 && (size % 4 == 0 || size == 42 || size == 46)) {
    kind = THeaderKind::Os22;
  } else {
    return false;
  }
  return true;
}

// The info header's fields, as far as the size of the header has them (a short OS/2 2.x header
// leaves out the fields it has no room for: they are 0).
struct TBmpInfo {
  THeaderKind Kind{};
  uint32_t HeaderSize = 0;
  int64_t Width = 0;
  int64_t Height = 0;  // negative for a top-down picture
  unsigned Bits = 0;
  uint32_t Compression = 0;
};

// The refusal when the file ends inside its headers or the info header has a size Blink does not
// take; None when info is read.
TFailure<TRefusal> ReadInfo(TBytes file, TBmpInfo& info) {
  if (file.size() < 18) {
    return {TRefusal::BmpEndsInHeaders, RefusalText(TRefusal::BmpEndsInHeaders, "the file header")};
  }
  info.HeaderSize = LE32(file.data() + 14);
  if (!HeaderKindOfSize(info.HeaderSize, info.Kind)) {
    return {TRefusal::BmpInfoHeaderSize,
            RefusalText(TRefusal::BmpInfoHeaderSize, std::to_string(info.HeaderSize) + " bytes")};
  }
  if (file.size() - 14 < info.HeaderSize) {
    return {TRefusal::BmpEndsInHeaders, RefusalText(TRefusal::BmpEndsInHeaders, "the info header")};
  }
  const uint8_t* h = file.data() + 14;
  if (info.Kind == THeaderKind::Os21) {
    info.Width = LE16(h + 4);
    info.Height = LE16(h + 6);
    info.Bits = LE16(h + 10);
  } else {
    info.Width = static_cast<int32_t>(LE32(h + 4));
    info.Height = static_cast<int32_t>(LE32(h + 8));
    info.Bits = LE16(h + 14);
    if (info.HeaderSize >= 20) info.Compression = LE32(h + 16);
  }
  return {};
}

const char* CompressionRefusal(THeaderKind kind, uint32_t compression, unsigned bits) {
  const bool os2 = kind != THeaderKind::Windows;
  switch (compression) {
    case 0:
      return bits == 0 ? "no bits per pixel" : nullptr;
    case 1:
      return bits == 0 || bits > 8 ? "RLE8 above 8 bits" : nullptr;
    case 2:
      return bits == 0 || bits > 4 ? "RLE4 above 4 bits" : nullptr;
    case 3:
      if (kind == THeaderKind::Os22) return "OS/2 Huffman compression";
      [[fallthrough]];
    case 6:
      return os2 || (bits != 16 && bits != 32) ? "bit fields other than 16 or 32 bits" : nullptr;
    case 4:
      if (kind == THeaderKind::Os22) return bits != 24 ? "RLE24 other than 24 bits" : nullptr;
      return "JPEG compression";
    case 5:
      return "PNG compression";
    default:
      return "an unknown compression";
  }
}

// The bit masks of a Windows header with compression 3 or 6 (16 or 32 bits): each contiguous and
// within the pixel's bits; 0 is no channel.
TFailure<TRefusal> CheckBitMasks(TBytes file, const TBmpInfo& info) {
  const size_t headerEnd = 14 + size_t{info.HeaderSize};
  // Red, green, blue and alpha: in the header from 52 (alpha from 56) bytes, else after it.
  const size_t count = info.Compression == 6 || info.HeaderSize >= 56 ? 4 : 3;
  const size_t inHeader = info.HeaderSize >= 56 ? 4 : info.HeaderSize >= 52 ? 3 : 0;
  const size_t after = (count - std::min(count, inHeader)) * 4;
  if (after > 0) {
    if (file.size() - headerEnd < after) {
      return {TRefusal::BmpEndsInHeaders, RefusalText(TRefusal::BmpEndsInHeaders, "the bit masks")};
    }
    if (uint64_t{LE32(file.data() + 10)} < headerEnd + after) {
      return {TRefusal::BmpBitMasks,
              RefusalText(TRefusal::BmpBitMasks, "pixel data before the masks' end")};
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t at = i < inHeader ? 14 + 40 + 4 * i : headerEnd + 4 * (i - inHeader);
    uint32_t mask = LE32(file.data() + at);
    if (mask == 0) continue;
    if (info.Bits < 32 && (mask >> info.Bits) != 0) {
      return {TRefusal::BmpBitMasks,
              RefusalText(TRefusal::BmpBitMasks, "a mask past the pixel's bits")};
    }
    while ((mask & 1) == 0) mask >>= 1;
    if ((mask & (mask + 1)) != 0) {
      return {TRefusal::BmpBitMasks, RefusalText(TRefusal::BmpBitMasks, "a mask with a gap")};
    }
  }
  return {};
}

}  // namespace

TBrowserSize MeasureBmp(TBytes file) {
  TBmpInfo info;
  if (TFailure<TRefusal> refusal = ReadInfo(file, info)) {
    TBrowserSize size;
    size.Format = TPictureFormat::Bmp;
    size.Refusal = std::move(refusal);
    return size;
  }
  const THeaderKind kind = info.Kind;
  const uint32_t headerSize = info.HeaderSize;
  const uint8_t* h = file.data() + 14;
  int64_t width = info.Width, height = info.Height;
  const unsigned bits = info.Bits;
  const uint32_t compression = info.Compression;
  if (height < 0) height = -height;  // top-down
  if (width <= 0 || height == 0)
    return Refused(TPictureFormat::Bmp, TRefusal::BmpZeroOrNegativeSide);
  const bool everywhere = bits == 1 || bits == 4 || bits == 8 || bits == 24;
  const bool windowsOnly = bits == 0 || bits == 2 || bits == 16 || bits == 32;
  if (!everywhere && (kind != THeaderKind::Windows || !windowsOnly)) {
    return Refused(TPictureFormat::Bmp, TRefusal::BmpBitDepth,
                   std::to_string(bits) + " bits per pixel");
  }
  if (const char* unfit = CompressionRefusal(kind, compression, bits)) {
    return Refused(TPictureFormat::Bmp, TRefusal::BmpCompression, unfit);
  }
  if (width >= 65536 || height >= 65536)
    return Refused(TPictureFormat::Bmp, TRefusal::BmpSideTooLarge);
  if (bits < 16 && bits > 0) {
    // Headers too short for the colours-used field have the whole table.
    uint64_t colours = uint64_t{1} << bits;
    if (headerSize >= 36 && LE32(h + 32) != 0 && LE32(h + 32) < colours) colours = LE32(h + 32);
    const uint64_t tableEnd =
        14 + uint64_t{headerSize} + colours * (kind == THeaderKind::Os21 ? 3 : 4);
    if (tableEnd > file.size())
      return Refused(TPictureFormat::Bmp, TRefusal::BmpColourTablePastEnd);
  }
  if (compression == 3 || compression == 6) {
    if (const TFailure<TRefusal> refusal = CheckBitMasks(file, info)) {
      TBrowserSize size;
      size.Format = TPictureFormat::Bmp;
      size.Refusal = refusal;
      return size;
    }
  }
  return RasterSize(TPictureFormat::Bmp, static_cast<uint64_t>(width),
                    static_cast<uint64_t>(height));
}

// Asked only of a file MeasureBmp took, so its info header reads.
TDecodeResult DecodeBmp(TBytes file) {
  // The pixel rows of an uncompressed bitmap must all be in the file; compressed data, and the
  // pixels of a core-header bitmap, are taken as they stand (the browser paints the rows it gets).
  const TDecodeResult noPixels = DecodeFailed(TDecodeProblem::EndsEarly, "no pixel data");
  if (file.size() < 14 + 16) return noPixels;
  const uint32_t offset = LE32(file.data() + 10);
  TBmpInfo info;
  if (ReadInfo(file, info)) return noPixels;
  if (info.Kind == THeaderKind::Os21 ||
      (info.Compression != 0 && info.Compression != 3 && info.Compression != 6)) {
    return file.size() > offset ? TDecodeResult{} : noPixels;
  }
  const uint64_t height = static_cast<uint64_t>(info.Height < 0 ? -info.Height : info.Height);
  const uint64_t rowBytes = (static_cast<uint64_t>(info.Width) * info.Bits + 31) / 32 * 4;
  const uint64_t needed = uint64_t{offset} + rowBytes * height;
  if (needed > file.size()) return DecodeFailed(TDecodeProblem::EndsEarly);
  return {};
}

}  // namespace qv::web
