/*
 * Lays out small image files in memory, with header fields taken straight from the arguments and
 * not validated. JPEG data come from libjpeg; the other formats are written by hand, either
 * appended in order through AppendLE or set at fixed offsets in a zero-filled buffer through
 * PutLE16 and PutLE32. MakeIco takes its images from MakeBmpFile. The functions share no state.
 */
#include "support/pictures.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

namespace qv::test {

namespace {

// Emits the low byte first and drops whatever lies above the asked width: 0x12345 in 2 bytes gives
// 45 23.
void AppendLE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// Grows the buffer with zeros when the field ends past it and never shrinks it, so fields may be
// written in any order.
void PutLE16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  if (bytes.size() < at + 2) bytes.resize(at + 2);
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutLE32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  PutLE16(bytes, at, static_cast<uint16_t>(value));
  PutLE16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

std::vector<uint8_t> MakeJpeg(int width, int height, bool progressive, int components) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  // The standard error manager ends the process on a fatal error, so a libjpeg failure does not
  // come back to the caller.
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_UNKNOWN;
  // The defaults depend on the input colour space set above and overwrite other parameters, so
  // quality and progression must follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * static_cast<size_t>(components));
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < width; ++x) {
      const uint8_t rgb[3] = {
          static_cast<uint8_t>(x * 7), static_cast<uint8_t>(cinfo.next_scanline * 5),
          static_cast<uint8_t>((static_cast<JDIMENSION>(x) ^ cinfo.next_scanline) * 3)};
      for (int c = 0; c < components; ++c) {
        // A fourth channel repeats the first. Values wrap at 256: column 40 gives 280, stored as
        // 24.
        row[static_cast<size_t>(x * components + c)] = rgb[c % 3];
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // out and outSize describe the finished stream only after jpeg_finish_compress, and destroying
  // the compressor does not release that buffer; hence the copy here and the free below.
  std::vector<uint8_t> bytes(out, out + outSize);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

std::vector<uint8_t> MakeBmp(int width, int height, uint32_t headerSize, uint16_t planes) {
  // Four zero bytes stand after the header in place of real rows: a 40-byte header gives 58 bytes,
  // with the pixels said to start at 54.
  std::vector<uint8_t> b(14 + headerSize + 4, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLE32(b, 2, static_cast<uint32_t>(b.size()));
  PutLE32(b, 10, 14 + headerSize);
  PutLE32(b, 14, headerSize);
  // A core header holds 16-bit dimensions, one of 40 bytes or more 32-bit ones; any other size
  // leaves the dimensions zero.
  if (headerSize == 12) {
    PutLE16(b, 18, static_cast<uint16_t>(width));
    PutLE16(b, 20, static_cast<uint16_t>(height));
    PutLE16(b, 22, planes);
    PutLE16(b, 24, 24);
  } else if (headerSize >= 40) {
    PutLE32(b, 18, static_cast<uint32_t>(width));
    PutLE32(b, 22, static_cast<uint32_t>(height));
    PutLE16(b, 26, planes);
    PutLE16(b, 28, 24);
  }
  return b;
}

std::vector<uint8_t> MakeBmpFile(int32_t width, int32_t height, uint16_t bits, uint32_t headerSize,
                                 uint32_t compression, bool withRows) {
  std::vector<uint8_t> info;
  if (headerSize == 12) {
    AppendLE(info, 12, 4);
    AppendLE(info, static_cast<uint32_t>(width), 2);
    AppendLE(info, static_cast<uint32_t>(height), 2);
    AppendLE(info, 1, 2);
    AppendLE(info, bits, 2);
  } else {
    AppendLE(info, headerSize, 4);
    AppendLE(info, static_cast<uint32_t>(width), 4);
    AppendLE(info, static_cast<uint32_t>(height), 4);
    AppendLE(info, 1, 2);
    AppendLE(info, bits, 2);
    AppendLE(info, compression, 4);
    info.resize(headerSize, 0);
  }
  // A paletted picture gets its colour table: two colours where the header can say so.
  std::vector<uint8_t> table;
  if (bits >= 1 && bits <= 8) {
    // Core palettes have 3-byte entries, later ones 4. Without a colours-used field the table must
    // be full: 4 bits under a core header take 16 * 3 = 48 bytes.
    const size_t entrySize = headerSize == 12 ? 3 : 4;
    size_t colours = size_t{1} << bits;
    if (headerSize >= 40) {
      colours = 2;
      info[32] = 2;
    }
    table.assign(colours * entrySize, 0x40);
  }
  info.insert(info.end(), table.begin(), table.end());
  // Negating in 64 bits keeps the lowest int32_t from overflowing.
  const uint32_t rows =
      height < 0 ? static_cast<uint32_t>(-int64_t{height}) : static_cast<uint32_t>(height);
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4 gives 12
  // bytes.
  const size_t rowBytes = (size_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
  const size_t pixels = withRows ? rowBytes * rows : 0;
  std::vector<uint8_t> out{'B', 'M'};
  AppendLE(out, static_cast<uint32_t>(14 + info.size() + pixels), 4);
  AppendLE(out, 0, 4);
  AppendLE(out, static_cast<uint32_t>(14 + info.size()), 4);
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), pixels, 0x80);
  return out;
}

std::vector<uint8_t> MakeIco(const std::vector<TIconEntry>& entries, uint16_t type) {
  std::vector<uint8_t> out;
  AppendLE(out, 0, 2);
  AppendLE(out, type, 2);
  AppendLE(out, static_cast<uint32_t>(entries.size()), 2);
  std::vector<uint8_t> images;
  // Image offsets count from the start of the file, so the directory's length must be known before
  // the first entry is written: two entries put the first image at 38.
  const size_t directoryEnd = 6 + 16 * entries.size();
  for (const TIconEntry& e : entries) {
    // The height is doubled because an icon's bitmap counts colour rows and mask rows together. It
    // has 32 bits per pixel whatever BitCount the directory states.
    const std::vector<uint8_t> image =
        MakeBmpFile(e.Width == 0 ? 256 : e.Width, 2 * (e.Height == 0 ? 256 : e.Height), 32);
    // Icons store the bitmap without its 14-byte file header.
    const std::vector<uint8_t> dib(image.begin() + 14, image.end());
    out.insert(out.end(), {e.Width, e.Height, e.ColourCount, 0});
    AppendLE(out, 1, 2);
    AppendLE(out, e.BitCount, 2);
    AppendLE(out, static_cast<uint32_t>(dib.size()), 4);
    AppendLE(out, static_cast<uint32_t>(directoryEnd + images.size()), 4);
    images.insert(images.end(), dib.begin(), dib.end());
  }
  out.insert(out.end(), images.begin(), images.end());
  return out;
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
  // The checksum is the XOR of the ten words before it, so it must come after the other header
  // fields; with all bounds and the unit at 0 it is 0xCDD7 ^ 0x9AC6 = 0x5711.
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
  // A given recordBytes changes only this field; the returned data stay 100 bytes, so the two can
  // be made to disagree.
  PutLE32(b, 48, recordBytes == 0 ? 100 : recordBytes);
  PutLE32(b, 52, 1);
  PutLE32(b, 72, static_cast<uint32_t>(devicePixelsX));
  PutLE32(b, 76, static_cast<uint32_t>(devicePixelsY));
  PutLE32(b, 80, static_cast<uint32_t>(deviceMillimetresX));
  PutLE32(b, 84, static_cast<uint32_t>(deviceMillimetresY));
  return b;
}

}  // namespace qv::test
