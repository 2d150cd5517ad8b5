#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::test {

// Small pictures built in the tests.

// A JPEG of the given size made with libjpeg's compressor (a colour gradient, or its grey
// values).
std::vector<uint8_t> MakeJpeg(int width, int height, bool progressive, bool gray = false);

// A bitmap file with an info header of headerSize bytes (12 for the core header), signed height,
// and four bytes of pixels; at 8 bits or fewer per pixel a zeroed colour table comes first.
std::vector<uint8_t> MakeBmp(int width, int height, uint32_t headerSize = 40, uint16_t planes = 1,
                             uint16_t bitsPerPixel = 24);

// An icon file (type 1, a cursor is 2) with count 16 x 16 images of 32 bits per pixel.
std::vector<uint8_t> MakeIcon(uint16_t type = 1, uint16_t count = 1);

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
