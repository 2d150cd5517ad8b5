// JPEG as Chromium takes it: libjpeg's header read up to the first scan (a file that ends before
// the end of the start of scan shows nothing, damage inside the scans never takes the size away), a
// colour space the library knows, the frame header's size corrected by the EXIF density, turned by
// a quarter when the EXIF orientation is 5 to 8, and Blink's pixel limit.
#include <memory>
#include <utility>
#include <vector>

#include "picture/jpeg.h"
#include "picture/jpeg_errors.h"
#include "web/formats.h"

namespace qv::web {
namespace {

// Chromium probe (156): the EXIF density corrects the size when the resolution unit is inches
// (2), both resolutions and both pixel dimensions are given and above 0, and the frame is exactly
// the pixel dimensions at resolution / 72 in each direction (320 x 180 at 144 dpi with 160 x 90;
// 320 x 180 at 100 dpi with 230 x 129 is no match); the size is then the pixel dimensions, before
// the orientation's turn. Without a unit, with centimetres, or on any mismatch the frame counts.
std::pair<uint64_t, uint64_t> DensityCorrected(const TJPEGHeaderSize& header) {
  const uint64_t width = static_cast<uint64_t>(header.Width);
  const uint64_t height = static_cast<uint64_t>(header.Height);
  const TExifDensity& d = header.Density;
  if (d.ResolutionUnit != 2u || !d.XResolution || !d.YResolution || !d.PixelXDimension ||
      !d.PixelYDimension || *d.PixelXDimension == 0 || *d.PixelYDimension == 0) {
    return {width, height};
  }
  // side * 72 / (numerator / denominator) == pixels, in integers.
  const auto matches = [](uint64_t side, std::pair<uint32_t, uint32_t> resolution,
                          uint64_t pixels) {
    return resolution.first > 0 && resolution.second > 0 &&
           side * 72 * resolution.second == pixels * resolution.first;
  };
  if (!matches(width, *d.XResolution, *d.PixelXDimension) ||
      !matches(height, *d.YResolution, *d.PixelYDimension)) {
    return {width, height};
  }
  return {*d.PixelXDimension, *d.PixelYDimension};
}

// Holds nothing with a destructor, so that longjmp may leave it; the row comes from the caller.
// Answers false when the library gave up (its code then in errors.ErrorCode).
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
  const TJPEGHeaderRead read = TryReadJPEGHeader(file);
  // Data that ends before the scan may be a prefix of a file that goes on: the browser waits for
  // the whole start of scan before it gives the size.
  if (read.DataEnded) return Refused(TPictureFormat::Jpeg, TRefusal::JpegEndsBeforeScan);
  if (!read.Header) {
    return Refused(TPictureFormat::Jpeg, TRefusal::JpegHeader,
                   "libjpeg message code " + std::to_string(read.MessageCode));
  }
  const TJPEGHeaderSize& header = *read.Header;
  // Chromium probe (156): a frame whose colour space libjpeg cannot name (two components) shows
  // nothing; grey, YCbCr, RGB and CMYK frames show.
  if (!header.KnownColourSpace) {
    return Refused(TPictureFormat::Jpeg, TRefusal::JpegColourSpace);
  }
  auto [width, height] = DensityCorrected(header);
  if (OrientationSwapsSides(header.Orientation)) std::swap(width, height);
  return RasterSize(TPictureFormat::Jpeg, width, height);
}

TDecodeResult DecodeJpeg(TBytes file) {
  std::vector<uint8_t> row;
  auto errors = std::make_unique<TJpegErrorManager>();
  if (!DecodeJpegRows(file.data(), static_cast<unsigned long>(file.size()), row, *errors)) {
    return DecodeFailed(TDecodeProblem::Damaged,
                        "libjpeg message code " + std::to_string(errors->ErrorCode));
  }
  // Of the library's warnings only the early end of the data means missing pixels (the library
  // fills the rest with grey); corrupt bytes between markers and the like decode all the same.
  if (errors->DataEnded) return DecodeFailed(TDecodeProblem::EndsEarly);
  return {};
}

}  // namespace qv::web
