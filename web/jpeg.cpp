// JPEG as Chromium takes it: libjpeg's header read up to the first scan (a file that ends before
// the start of scan shows nothing, damage inside the scans never takes the size away), the frame
// header's size turned by a quarter when the EXIF orientation is 5 to 8, and Blink's pixel limit.
#include <memory>
#include <utility>
#include <vector>

#include "picture/errors.h"
#include "picture/jpeg.h"
#include "picture/jpeg_errors.h"
#include "web/formats.h"

namespace qv::web {
namespace {

// Holds nothing with a destructor, so that longjmp may leave it; the row comes from the caller.
// Answers false when the library gave up (its text then in errors.Message).
bool DecodeJpegRows(const uint8_t* data, unsigned long size, std::vector<uint8_t>& row,
                    TJpegErrorManager& errors) {
  jpeg_decompress_struct cinfo{};
  UseJpegErrorManager(cinfo, errors);
  if (setjmp(errors.Escape) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  row.resize(size_t{cinfo.output_width} * static_cast<size_t>(cinfo.output_components));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

TBrowserSize MeasureJpeg(TBytes file) {
  TJPEGHeaderSize header;
  try {
    header = ReadJPEGHeader(file);
  } catch (const Exception& e) {
    return Refused("jpeg", TRefusal::JpegHeader, "the header does not read: " + e.Message());
  }
  uint64_t width = static_cast<uint64_t>(header.Width);
  uint64_t height = static_cast<uint64_t>(header.Height);
  if (OrientationSwapsSides(header.Orientation)) std::swap(width, height);
  return RasterSize("jpeg", width, height);
}

TDecodeResult DecodeJpeg(TBytes file) {
  std::vector<uint8_t> row;
  auto errors = std::make_unique<TJpegErrorManager>();
  if (!DecodeJpegRows(file.data(), static_cast<unsigned long>(file.size()), row, *errors)) {
    return {TDecodeProblem::Damaged, errors->Message};
  }
  // Of the library's warnings only the early end of the data means missing pixels (the library
  // fills the rest with grey); corrupt bytes between markers and the like decode all the same.
  if (errors->Message[0] != '\0') return {TDecodeProblem::EndsEarly, errors->Message};
  return {};
}

}  // namespace qv::web
