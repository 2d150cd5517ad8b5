#include "web/sniff.h"

#include <cstring>

#include "web/formats.h"

namespace qv::web {
namespace {

constexpr size_t kLongestSignature = 14;

bool StartsWith(std::span<const uint8_t> bytes, const char* text, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), text, length) == 0;
}

}  // namespace

bool HasFtypBrand(std::span<const uint8_t> bytes, const char brand[4]) {
  if (bytes.size() < 16 || std::memcmp(bytes.data() + 4, "ftyp", 4) != 0) return false;
  const uint32_t boxSize = Be32(bytes.data());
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
  if (StartsWith(bytes, "RIFF", 4) && std::memcmp(bytes.data() + 8, "WEBPVP", 6) == 0) {
    return TRasterFormat::Webp;
  }
  if (StartsWith(bytes, "\0\0\1\0", 4) || StartsWith(bytes, "\0\0\2\0", 4)) {
    return TRasterFormat::Ico;
  }
  if (StartsWith(bytes, "BM", 2)) return TRasterFormat::Bmp;
  if (HasFtypBrand(bytes, "avif") || HasFtypBrand(bytes, "avis")) return TRasterFormat::Avif;
  return TRasterFormat::None;
}

std::string NameUnshownFormat(std::span<const uint8_t> bytes) {
  struct Signature {
    const char* Bytes;
    size_t Length;
    const char* Name;
  };
  static constexpr Signature kSignatures[] = {
      {"II*\0", 4, "tiff"},
      {"MM\0*", 4, "tiff"},
      {"8BPS", 4, "psd"},
      {"\xFF\x0A", 2, "jxl"},
      {"\0\0\0\x0CJXL \r\n\x87\n", 12, "jxl"},
      {"qoif", 4, "qoi"},
      {"%PDF-", 5, "pdf"},
      {"GIF8", 4, "gif"},
      {"\x89PNG", 4, "png"},
      {"RIFF", 4, "riff"},
      {"\x1F\x8B", 2, "gzip"},
      {"P1", 2, "pnm"},
      {"P2", 2, "pnm"},
      {"P3", 2, "pnm"},
      {"P4", 2, "pnm"},
      {"P5", 2, "pnm"},
      {"P6", 2, "pnm"},
      {"DDS ", 4, "dds"},
      {"\x76\x2F\x31\x01", 4, "exr"},
      {"#?RADIANCE", 10, "hdr"},
  };
  for (const Signature& s : kSignatures) {
    if (StartsWith(bytes, s.Bytes, s.Length)) return s.Name;
  }
  for (const char* brand : {"heic", "heix", "hevc", "heim", "heis", "mif1", "msf1"}) {
    if (HasFtypBrand(bytes, brand)) return "heic";
  }
  if (bytes.size() >= 8 && std::memcmp(bytes.data() + 4, "ftyp", 4) == 0) return "isobmff";
  return "unknown";
}

}  // namespace qv::web
