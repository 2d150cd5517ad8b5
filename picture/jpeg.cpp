#include "picture/jpeg.h"

#include <cstring>
#include <optional>
#include <string>

#include "picture/budgets.h"
#include "picture/errors.h"
#include "picture/exif.h"
#include "picture/jpeg_errors.h"
#include "picture/registry.h"
#include "platform/read_buffer.h"
#include "platform/screen.h"

namespace qv {
namespace {

struct HeaderResult {
  int messageCode = 0;
  bool failed = false;
  bool dataEnded = false;
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
  TJPEGHeaderSize exif;  // the EXIF fields
};

// What the first APP1 segment that holds EXIF data says; later segments do not count.
void ReadExif(const jpeg_decompress_struct& cinfo, TJPEGHeaderSize& header) {
  static constexpr uint8_t kSignature[] = {'E', 'x', 'i', 'f', 0, 0};
  for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1 || marker->data_length < sizeof kSignature ||
        std::memcmp(marker->data, kSignature, sizeof kSignature) != 0) {
      continue;
    }
    const TExifFields fields =
        ReadExifBlock({marker->data + sizeof kSignature, marker->data_length - sizeof kSignature});
    header.Orientation = fields.Orientation;
    header.Density = fields.Density;
    return;
  }
}

// The decompressor of this thread's header reads, made at its first and reset after each one
// (jpeg_abort_decompress frees what a header allocated): a browser-sizes run reads hundreds of
// headers, and making and destroying the library's object cost about a sixth of each read. A
// header starts with its own SOI, at which the library resets what the header before set, and
// the tables a header reads are used only when pixels are decoded, which this reader never does.
struct TKeptDecompressor {
  jpeg_decompress_struct Cinfo{};
  bool Made = false;

  TKeptDecompressor() = default;
  TKeptDecompressor(const TKeptDecompressor&) = delete;
  TKeptDecompressor& operator=(const TKeptDecompressor&) = delete;
  ~TKeptDecompressor() {
    if (!Made) return;
    TJpegErrorManager manager;  // destroying raises nothing, but the library wants one
    UseJpegErrorManager(Cinfo, manager);
    jpeg_destroy_decompress(&Cinfo);
  }
};

// Holds nothing that needs a destructor, so that longjmp may leave it. Answers through result.
void ReadHeaderInto(const uint8_t* data, unsigned long size, HeaderResult& result) {
  static thread_local TKeptDecompressor kept;
  jpeg_decompress_struct& cinfo = kept.Cinfo;
  TJpegErrorManager manager;
  UseJpegErrorManager(cinfo, manager);
  if (setjmp(manager.Escape) != 0) {
    result.failed = true;
    result.messageCode = manager.ErrorCode;
    result.dataEnded = manager.DataEnded;
    if (kept.Made) {
      jpeg_abort_decompress(&cinfo);
    } else {
      jpeg_destroy_decompress(&cinfo);  // what a failed making left
    }
    return;
  }
  if (!kept.Made) {
    jpeg_create_decompress(&cinfo);
    kept.Made = true;
  }
  jpeg_mem_src(&cinfo, data, size);
  // APP1 segments are kept whole (at most 65533 bytes each) for their EXIF orientation.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  // The library reads past the end as an end of image: a start of scan cut short still ends the
  // header, and only the warning tells.
  result.dataEnded = manager.DataEnded;
  result.width = cinfo.image_width;
  result.height = cinfo.image_height;
  result.colourSpace = cinfo.jpeg_color_space;
  ReadExif(cinfo, result.exif);
  jpeg_abort_decompress(&cinfo);
}

}  // namespace

TJPEGHeaderRead TryReadJPEGHeader(std::span<const uint8_t> data) {
  HeaderResult result;
  ReadHeaderInto(data.data(), static_cast<unsigned long>(data.size()), result);
  TJPEGHeaderRead read;
  read.DataEnded = result.dataEnded;
  if (result.failed) {
    read.MessageCode = result.messageCode;
    return read;
  }
  // The library's dimensions stay below 65536; the casts cannot lose anything.
  TJPEGHeaderSize& header = read.Header.emplace(result.exif);
  header.Width = static_cast<int>(result.width);
  header.Height = static_cast<int>(result.height);
  header.KnownColourSpace = result.colourSpace != JCS_UNKNOWN;
  return read;
}

TJPEGHeaderSize ReadJPEGHeader(std::span<const uint8_t> data) {
  TJPEGHeaderRead read = TryReadJPEGHeader(data);
  if (!read.Header) throw EJPEG("JPEG-Fehler #" + std::to_string(read.MessageCode));
  return *read.Header;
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
