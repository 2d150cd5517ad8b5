#include "picture/jpeg.h"

#include <cstring>
#include <optional>
#include <string>

#include "picture/budgets.h"
#include "picture/errors.h"
#include "picture/jpeg_errors.h"
#include "picture/registry.h"
#include "platform/read_buffer.h"
#include "platform/screen.h"

namespace qv {
namespace {

struct HeaderResult {
  int messageCode = 0;
  bool failed = false;
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  TJPEGHeaderSize exif;  // the EXIF fields
};

// The EXIF block as browsers read it: "Exif\0\0", a TIFF header ("II" or "MM", 42, the offset of
// IFD 0), IFD 0's entry count and its 12-byte entries, and the Exif IFD that IFD 0 points to.
// Every offset and count is checked against the segment; only those two IFDs are read, so no
// chain of IFDs can loop.
class ExifReader {
 public:
  // The segment must begin with the signature (IsExif).
  ExifReader(const uint8_t* segment, size_t size)
      : tiff_(segment + kExifSignatureSize), size_(size - kExifSignatureSize) {}

  static bool IsExif(const uint8_t* segment, size_t size) {
    return size >= kExifSignatureSize && std::memcmp(segment, "Exif\0\0", kExifSignatureSize) == 0;
  }

  // Reads what the browser takes from the block into header (orientation, density fields).
  void Read(TJPEGHeaderSize& header) {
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
  static constexpr size_t kExifSignatureSize = 6;
  static constexpr size_t kTiffHeaderSize = 8;
  static constexpr size_t kEntrySize = 12;
  static constexpr unsigned kTiffMagic = 42;
  static constexpr unsigned kShortType = 3, kLongType = 4, kRationalType = 5;

  // One IFD's entries; an IFD cut short by the segment's end is damaged as a whole. A tag of
  // another type or count is passed over, as browsers do.
  void ReadIfd(uint32_t ifd, TJPEGHeaderSize& header, std::optional<uint32_t>* exifIfd) {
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

  // Callers have checked that the bytes lie inside the segment.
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

// What the first APP1 segment that holds EXIF data says; later segments do not count.
void ReadExif(const jpeg_decompress_struct& cinfo, TJPEGHeaderSize& header) {
  for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1) continue;
    if (!ExifReader::IsExif(marker->data, marker->data_length)) continue;
    ExifReader(marker->data, marker->data_length).Read(header);
    return;
  }
}

// Holds nothing that needs a destructor, so that longjmp may leave it. Answers through result.
void ReadHeaderInto(const uint8_t* data, unsigned long size, HeaderResult& result) {
  jpeg_decompress_struct cinfo{};
  TJpegErrorManager manager;
  UseJpegErrorManager(cinfo, manager);
  if (setjmp(manager.Escape) != 0) {
    result.failed = true;
    result.messageCode = manager.Manager.msg_code;
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  // APP1 segments are kept whole (at most 65533 bytes each) for their EXIF orientation.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  result.width = cinfo.image_width;
  result.height = cinfo.image_height;
  ReadExif(cinfo, result.exif);
  jpeg_destroy_decompress(&cinfo);
}

}  // namespace

TJPEGHeaderSize ReadJPEGHeader(std::span<const uint8_t> data) {
  HeaderResult result;
  ReadHeaderInto(data.data(), static_cast<unsigned long>(data.size()), result);
  if (result.failed) throw EJPEG("JPEG-Fehler #" + std::to_string(result.messageCode));
  // The library's dimensions stay below 65536; the casts cannot lose anything.
  TJPEGHeaderSize header = result.exif;
  header.Width = static_cast<int>(result.width);
  header.Height = static_cast<int>(result.height);
  return header;
}

const TGraphicClass TJPEGImage::Class{
    "TJPEGImage", [] { return std::unique_ptr<TGraphic>(std::make_unique<TJPEGImage>()); }};

TJPEGImage::~TJPEGImage() {
  if (palette_ != 0) FreePalette(palette_);
}

TPaletteHandle TJPEGImage::Palette() {
  if (!screen::IsPaletteDisplay) return 0;
  if (palette_ == 0) palette_ = NewHalftonePalette();
  return palette_;
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  const int64_t rest = stream.Size() - stream.Position();
  // The rest of the file is held in memory whole. Beyond the pixel budget the buffer is not
  // provided: a huge or sparse file must not exhaust the machine before the marker.
  if (rest > static_cast<int64_t>(kPixelBudget)) throw EOutOfMemory("Out of memory");
  const TReadBuffer data(rest > 0 ? static_cast<size_t>(rest) : 0);
  if (!data.Empty() && stream.Read(data.Data(), rest) != rest) {
    throw EReadError(kStreamReadError);
  }
  if (data.Empty()) return;  // nothing to measure: the size stays 0 by 0
  const TJPEGHeaderSize size = ReadJPEGHeader({data.Data(), data.Size()});
  frameWidth_ = size.Width;
  frameHeight_ = size.Height;
  orientation_ = size.Orientation;
  const bool turned = OrientationSwapsSides(size.Orientation);
  width_ = turned ? size.Height : size.Width;
  height_ = turned ? size.Width : size.Height;
  PaletteModified = true;
}

void JpegUnitStart() {
  RegisterFileFormat("jpeg", "JPEG-Grafikdatei", TJPEGImage::Class);
  RegisterFileFormat("jpg", "JPEG-Grafikdatei", TJPEGImage::Class);
}

void JpegUnitEnd() {
  UnregisterGraphicClass(TJPEGImage::Class);
}

}  // namespace qv
