#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::test {

// Small pictures built in the tests.

// A JPEG of the given size made with libjpeg's compressor (a colour gradient): baseline or
// progressive, of 1 component (grey values), 3 (RGB) or another count (written with no colour
// space).
std::vector<uint8_t> MakeJpeg(int width, int height, bool progressive, int components = 3);

// A bitmap file with an info header of headerSize bytes (12 for the core header), signed height.
std::vector<uint8_t> MakeBmp(int width, int height, uint32_t headerSize = 40, uint16_t planes = 1);

// BMP: file header, info header of headerSize bytes (12: the core header), the colour table of a
// paletted picture (two colours where the header has the colours-used field), and the pixel rows
// when asked for.
std::vector<uint8_t> MakeBmpFile(int32_t width, int32_t height, uint16_t bits = 24,
                                 uint32_t headerSize = 40, uint32_t compression = 0,
                                 bool withRows = true);

struct TIconEntry {
  uint8_t Width, Height;  // 0 means 256
  uint16_t BitCount;
  uint8_t ColourCount = 0;
};
// ICO (type 1) or CUR (type 2): directory and one small bitmap per entry.
std::vector<uint8_t> MakeIco(const std::vector<TIconEntry>& entries, uint16_t type = 1);

// A placeable metafile header with a correct checksum (and a minimal metafile after it).
std::vector<uint8_t> MakePlaceableWmf(int16_t left, int16_t top, int16_t right, int16_t bottom,
                                      uint16_t unitsPerInch);

// An enhanced-metafile header record with its frame (hundredths of a millimetre) and reference
// device; recordBytes 0 means the header's own 100 bytes (the file is then exactly that long).
std::vector<uint8_t> MakeEmf(int32_t frameLeft, int32_t frameTop, int32_t frameRight,
                             int32_t frameBottom, int32_t devicePixelsX, int32_t devicePixelsY,
                             int32_t deviceMillimetresX, int32_t deviceMillimetresY,
                             uint32_t recordBytes = 0);

void PutLE16(std::vector<uint8_t>& bytes, size_t at, uint16_t value);
void PutLE32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

}  // namespace qv::test
