#include "picture/exif.h"

namespace qv {
namespace {

// A TIFF-structured EXIF block as browsers read it: a TIFF header ("II" or "MM", 42, the offset
// of IFD 0), IFD 0's entry count and its 12-byte entries, and the Exif IFD that IFD 0 points to.
// Every offset and count is checked against the block; only those two IFDs are read, so no chain
// of IFDs can loop.
class ExifReader {
 public:
  explicit ExifReader(std::span<const uint8_t> tiff) : tiff_(tiff.data()), size_(tiff.size()) {}

  // Reads what the browser takes from the block into header (orientation, density fields).
  void Read(TExifFields& header) {
    if (size_ < kTiffHeaderSize) return;
    if (tiff_[0] == 'I' && tiff_[1] == 'I') {
      bigEndian_ = false;
    } else if (tiff_[0] == 'M' && tiff_[1] == 'M') {
      bigEndian_ = true;
    } else {
      return;
    }
    if (U16(2) != kTiffMagic) return;
    std::optional<uint32_t> exifIfd;
    ReadIfd(U32(4), header, &exifIfd);
    // The Exif IFD holds the pixel dimensions (some writers put them in IFD 0, which counts too).
    if (exifIfd) ReadIfd(*exifIfd, header, nullptr);
  }

 private:
  static constexpr size_t kTiffHeaderSize = 8;
  static constexpr size_t kEntrySize = 12;
  static constexpr unsigned kTiffMagic = 42;
  static constexpr unsigned kShortType = 3, kLongType = 4, kRationalType = 5;

  // One IFD's entries; an IFD cut short by the block's end is damaged as a whole. A tag of
  // another type or count is passed over, as browsers do.
  void ReadIfd(uint32_t ifd, TExifFields& header, std::optional<uint32_t>* exifIfd) {
    if (ifd > size_ || size_ - ifd < 2) return;
    const size_t count = U16(ifd);
    if ((size_ - ifd - 2) / kEntrySize < count) return;
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = ifd + 2 + i * kEntrySize;
      const unsigned tag = U16(entry), type = U16(entry + 2);
      if (U32(entry + 4) != 1) continue;
      // A SHORT or LONG count of 1 is a number.
      const bool isNumber = type == kShortType || type == kLongType;
      const uint32_t number = type == kShortType ? U16(entry + 8) : U32(entry + 8);
      switch (tag) {
        case 0x0112:  // Orientation, in IFD 0
          if (exifIfd != nullptr && type == kShortType && !header.Orientation) {
            header.Orientation = U16(entry + 8);
          }
          break;
        case 0x011A:  // XResolution
        case 0x011B:  // YResolution
          if (type == kRationalType) {
            const uint32_t at = U32(entry + 8);
            if (at <= size_ && size_ - at >= 8) {
              (tag == 0x011A ? header.Density.XResolution : header.Density.YResolution) =
                  std::pair{U32(at), U32(at + 4)};
            }
          }
          break;
        case 0x0128:  // ResolutionUnit
          if (type == kShortType) header.Density.ResolutionUnit = U16(entry + 8);
          break;
        case 0xA002:  // PixelXDimension
          if (isNumber) header.Density.PixelXDimension = number;
          break;
        case 0xA003:  // PixelYDimension
          if (isNumber) header.Density.PixelYDimension = number;
          break;
        case 0x8769:  // the Exif IFD
          if (exifIfd != nullptr && type == kLongType) *exifIfd = U32(entry + 8);
          break;
        default:
          break;
      }
    }
  }

  // Callers have checked that the bytes lie inside the block.
  uint16_t U16(size_t at) const {
    const uint8_t* p = tiff_ + at;
    return static_cast<uint16_t>(bigEndian_ ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
  }
  uint32_t U32(size_t at) const {
    const uint32_t high = U16(at);
    const uint32_t low = U16(at + 2);
    return bigEndian_ ? (high << 16) | low : (low << 16) | high;
  }

  const uint8_t* tiff_;
  size_t size_;
  bool bigEndian_ = false;
};

}  // namespace

TExifFields ReadExifBlock(std::span<const uint8_t> tiff) {
  TExifFields fields;
  ExifReader(tiff).Read(fields);
  return fields;
}

}  // namespace qv
