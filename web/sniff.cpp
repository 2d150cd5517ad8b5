/*
 * Recognises a picture format by comparing the leading bytes with fixed signatures. SniffRaster
 * covers the formats a browser shows, and UnshownFormat puts a name to other data. Both try their
 * signatures in order, so the first match wins, and both use HasFtypBrand for formats that share
 * the ftyp box and differ only in its brands. No state is kept between calls.
 */
#include "web/sniff.h"

#include <cstring>

#include "web/formats.h"

namespace qv::web {
namespace {

constexpr size_t kLongestSignature = 14;

// The length is passed because signatures such as "II*\0" contain zero bytes, where strlen would
// stop short.
bool StartsWith(std::span<const uint8_t> bytes, const char* text, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), text, length) == 0;
}

}  // namespace

bool HasFtypBrand(std::span<const uint8_t> bytes, const char brand[4]) {
  if (bytes.size() < 16 || std::memcmp(bytes.data() + 4, "ftyp", 4) != 0) return false;
  const uint32_t boxSize = Be32(bytes.data());
  // The box must lie wholly within the bytes given, so a prefix that cuts it declares no brand. A
  // 24-byte box has compatible brands at 16 and 20.
  if (boxSize < 16 || boxSize > bytes.size() || boxSize % 4 != 0) return false;
  if (std::memcmp(bytes.data() + 8, brand, 4) == 0) return true;
  // Compatible brands follow the major brand and its minor version.
  for (size_t at = 16; at + 4 <= boxSize; at += 4) {
    if (std::memcmp(bytes.data() + at, brand, 4) == 0) return true;
  }
  return false;
}

TRasterFormat SniffRaster(std::span<const uint8_t> bytes) {
  if (bytes.size() < kLongestSignature) return TRasterFormat::None;
  if (StartsWith(bytes, "GIF87a", 6) || StartsWith(bytes, "GIF89a", 6)) return TRasterFormat::Gif;
  if (StartsWith(bytes, "\xFF\xD8\xFF", 3)) return TRasterFormat::Jpeg;
  if (StartsWith(bytes, "\x89PNG\r\n\x1A\n", 8)) return TRasterFormat::Png;
  // Bytes 4 to 7 hold the RIFF size and are skipped. The comparison reads up to byte 14, which the
  // length check at the top guarantees.
  if (StartsWith(bytes, "RIFF", 4) && std::memcmp(bytes.data() + 8, "WEBPVP", 6) == 0) {
    return TRasterFormat::Webp;
  }
  // Icons and cursors share one answer; MeasureIco separates them by the third byte.
  if (StartsWith(bytes, "\0\0\1\0", 4) || StartsWith(bytes, "\0\0\2\0", 4)) {
    return TRasterFormat::Ico;
  }
  if (StartsWith(bytes, "BM", 2)) return TRasterFormat::Bmp;
  if (HasFtypBrand(bytes, "avif") || HasFtypBrand(bytes, "avis")) return TRasterFormat::Avif;
  return TRasterFormat::None;
}

TPictureFormat UnshownFormat(std::span<const uint8_t> bytes) {
  struct Signature {
    const char* Bytes;
    size_t Length;
    TPictureFormat Format;
  };
  // "GIF8" and "\x89PNG" are shorter than SniffRaster's signatures, so they also name files that
  // it turned down.
  static constexpr Signature kSignatures[] = {
      {"II*\0", 4, TPictureFormat::Tiff},
      {"MM\0*", 4, TPictureFormat::Tiff},
      {"8BPS", 4, TPictureFormat::Psd},
      {"\xFF\x0A", 2, TPictureFormat::Jxl},
      {"\0\0\0\x0CJXL \r\n\x87\n", 12, TPictureFormat::Jxl},
      {"qoif", 4, TPictureFormat::Qoi},
      {"%PDF-", 5, TPictureFormat::Pdf},
      {"GIF8", 4, TPictureFormat::Gif},
      {"\x89PNG", 4, TPictureFormat::Png},
      {"RIFF", 4, TPictureFormat::Riff},
      {"\x1F\x8B", 2, TPictureFormat::Gzip},
      {"P1", 2, TPictureFormat::Pnm},
      {"P2", 2, TPictureFormat::Pnm},
      {"P3", 2, TPictureFormat::Pnm},
      {"P4", 2, TPictureFormat::Pnm},
      {"P5", 2, TPictureFormat::Pnm},
      {"P6", 2, TPictureFormat::Pnm},
      {"DDS ", 4, TPictureFormat::Dds},
      {"\x76\x2F\x31\x01", 4, TPictureFormat::Exr},
      {"#?RADIANCE", 10, TPictureFormat::Hdr},
  };
  for (const Signature& s : kSignatures) {
    if (StartsWith(bytes, s.Bytes, s.Length)) return s.Format;
  }
  for (const char* brand : {"heic", "heix", "hevc", "heim", "heis", "mif1", "msf1"}) {
    if (HasFtypBrand(bytes, brand)) return TPictureFormat::Heic;
  }
  // Must come after the brands, since it accepts any ftyp box.
  if (bytes.size() >= 8 && std::memcmp(bytes.data() + 4, "ftyp", 4) == 0)
    return TPictureFormat::IsoBmff;
  return TPictureFormat::Unknown;
}

}  // namespace qv::web
