#include "support/pictures.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

namespace qv::test {

void PutLE16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  if (bytes.size() < at + 2) bytes.resize(at + 2);
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutLE32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  PutLE16(bytes, at, static_cast<uint16_t>(value));
  PutLE16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

std::vector<uint8_t> MakeJpeg(int width, int height, bool progressive, bool gray) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  const int components = gray ? 1 : 3;
  cinfo.input_components = components;
  cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < width; ++x) {
      const uint8_t rgb[3] = {
          static_cast<uint8_t>(x * 7), static_cast<uint8_t>(cinfo.next_scanline * 5),
          static_cast<uint8_t>((static_cast<JDIMENSION>(x) ^ cinfo.next_scanline) * 3)};
      for (int c = 0; c < components; ++c) {
        row[static_cast<size_t>(x * components + c)] = rgb[c];
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> bytes(out, out + outSize);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

std::vector<uint8_t> MakeBmp(int width, int height, uint32_t headerSize, uint16_t planes,
                             uint16_t bitsPerPixel) {
  const uint32_t entryBytes = headerSize == 12 ? 3 : 4;
  const uint32_t tableBytes = bitsPerPixel <= 8 ? entryBytes << bitsPerPixel : 0;
  const uint32_t offset = 14 + headerSize + tableBytes;
  std::vector<uint8_t> b(offset + 4, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLE32(b, 2, static_cast<uint32_t>(b.size()));
  PutLE32(b, 10, offset);
  PutLE32(b, 14, headerSize);
  if (headerSize == 12) {
    PutLE16(b, 18, static_cast<uint16_t>(width));
    PutLE16(b, 20, static_cast<uint16_t>(height));
    PutLE16(b, 22, planes);
    PutLE16(b, 24, bitsPerPixel);
  } else if (headerSize >= 40) {
    PutLE32(b, 18, static_cast<uint32_t>(width));
    PutLE32(b, 22, static_cast<uint32_t>(height));
    PutLE16(b, 26, planes);
    PutLE16(b, 28, bitsPerPixel);
  }
  return b;
}

std::vector<uint8_t> MakeIcon(uint16_t type, uint16_t count) {
  constexpr uint32_t kDibBytes = 40 + 16 * 16 * 4 + 64;  // info header, pixels, mask
  std::vector<uint8_t> b(6 + 16 * size_t{count}, 0);
  PutLE16(b, 2, type);
  PutLE16(b, 4, count);
  for (uint16_t i = 0; i < count; ++i) {
    const size_t entry = 6 + 16 * size_t{i};
    b[entry] = 16;
    b[entry + 1] = 16;
    PutLE16(b, entry + 4, 1);
    PutLE16(b, entry + 6, 32);
    PutLE32(b, entry + 8, kDibBytes);
    PutLE32(b, entry + 12, static_cast<uint32_t>(b.size() + size_t{i} * kDibBytes));
  }
  for (uint16_t i = 0; i < count; ++i) {
    std::vector<uint8_t> dib(kDibBytes, 0);
    PutLE32(dib, 0, 40);
    PutLE32(dib, 4, 16);
    PutLE32(dib, 8, 32);  // the image and its mask
    PutLE16(dib, 12, 1);
    PutLE16(dib, 14, 32);
    b.insert(b.end(), dib.begin(), dib.end());
  }
  return b;
}

std::vector<uint8_t> MakePlaceableWmf(int16_t left, int16_t top, int16_t right, int16_t bottom,
                                      uint16_t unitsPerInch) {
  std::vector<uint8_t> b(22, 0);
  PutLE32(b, 0, 0x9AC6CDD7);
  PutLE16(b, 6, static_cast<uint16_t>(left));
  PutLE16(b, 8, static_cast<uint16_t>(top));
  PutLE16(b, 10, static_cast<uint16_t>(right));
  PutLE16(b, 12, static_cast<uint16_t>(bottom));
  PutLE16(b, 14, unitsPerInch);
  uint16_t sum = 0;
  for (size_t i = 0; i < 10; ++i) sum ^= static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  PutLE16(b, 20, sum);
  // A minimal metafile header and the end record follow.
  const uint8_t body[] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
  b.insert(b.end(), std::begin(body), std::end(body));
  return b;
}

std::vector<uint8_t> MakeEmf(int32_t frameLeft, int32_t frameTop, int32_t frameRight,
                             int32_t frameBottom, int32_t devicePixelsX, int32_t devicePixelsY,
                             int32_t deviceMillimetresX, int32_t deviceMillimetresY,
                             uint32_t recordBytes) {
  std::vector<uint8_t> b(100, 0);
  PutLE32(b, 0, 1);    // EMR_HEADER
  PutLE32(b, 4, 100);  // record size
  PutLE32(b, 24, static_cast<uint32_t>(frameLeft));
  PutLE32(b, 28, static_cast<uint32_t>(frameTop));
  PutLE32(b, 32, static_cast<uint32_t>(frameRight));
  PutLE32(b, 36, static_cast<uint32_t>(frameBottom));
  PutLE32(b, 40, 0x464D4520);
  PutLE32(b, 44, 0x10000);
  PutLE32(b, 48, recordBytes == 0 ? 100 : recordBytes);
  PutLE32(b, 52, 1);
  PutLE32(b, 72, static_cast<uint32_t>(devicePixelsX));
  PutLE32(b, 76, static_cast<uint32_t>(devicePixelsY));
  PutLE32(b, 80, static_cast<uint32_t>(deviceMillimetresX));
  PutLE32(b, 84, static_cast<uint32_t>(deviceMillimetresY));
  return b;
}

}  // namespace qv::test
