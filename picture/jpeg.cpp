#include "picture/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "picture/budgets.h"
#include "picture/errors.h"
#include "picture/registry.h"
#include "platform/read_buffer.h"
#include "platform/screen.h"

namespace qv {
namespace {

// The error manager: error_exit returns to our frame with longjmp (an exception must not unwind
// through the library's C frames); warnings and messages are dropped.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf escape;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(manager->escape, 1);
}
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char* buffer) {
  buffer[0] = '\0';
}
void ResetErrorManager(j_common_ptr cinfo) {
  cinfo->err->msg_code = 0;
}

struct HeaderResult {
  int messageCode = 0;
  bool failed = false;
  JDIMENSION width = 0;
  JDIMENSION height = 0;
};

// Holds nothing that needs a destructor, so that longjmp may leave it. Answers through result.
void ReadHeaderInto(const uint8_t* data, unsigned long size, HeaderResult& result) {
  jpeg_decompress_struct cinfo{};
  ErrorManager manager{};
  cinfo.err = jpeg_std_error(&manager.pub);
  manager.pub.error_exit = ErrorExit;
  manager.pub.emit_message = EmitMessage;
  manager.pub.output_message = OutputMessage;
  manager.pub.format_message = FormatMessage;
  manager.pub.reset_error_mgr = ResetErrorManager;

  if (setjmp(manager.escape) != 0) {
    result.failed = true;
    result.messageCode = manager.pub.msg_code;
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  result.width = cinfo.image_width;
  result.height = cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
}

}  // namespace

TJPEGHeaderSize ReadJPEGHeader(std::span<const uint8_t> data) {
  HeaderResult result;
  ReadHeaderInto(data.data(), static_cast<unsigned long>(data.size()), result);
  if (result.failed) throw EJPEG("JPEG-Fehler #" + std::to_string(result.messageCode));
  // The library's dimensions stay below 65536; the casts cannot lose anything.
  return {static_cast<int>(result.width), static_cast<int>(result.height)};
}

const TGraphicClass TJPEGImage::Class{
    "TJPEGImage", [] { return std::unique_ptr<TGraphic>(std::make_unique<TJPEGImage>()); }};

TJPEGImage::~TJPEGImage() {
  if (palette_ != 0) DeleteObject(palette_);
}

HPALETTE TJPEGImage::Palette() {
  if (screen::BitsPerPixel * screen::ColorPlanes > 8) return 0;
  if (palette_ == 0) palette_ = CreateHalftonePalette();
  return palette_;
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  const int64_t rest = stream.Size() - stream.Position();
  // The rest of the file is held in memory whole. Beyond the pixel budget the buffer is not
  // provided: a huge or sparse file must not exhaust the machine before the marker.
  if (rest > static_cast<int64_t>(kPixelBudget)) throw EOutOfMemory("Out of memory");
  const TReadBuffer data(rest > 0 ? static_cast<size_t>(rest) : 0);
  if (!data.Empty() && stream.Read(data.Data(), rest) != rest) {
    throw EReadError("Stream-Lesefehler");
  }
  if (data.Empty()) return;  // nothing to measure: the size stays 0 by 0
  const TJPEGHeaderSize size = ReadJPEGHeader({data.Data(), data.Size()});
  width_ = size.Width;
  height_ = size.Height;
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
