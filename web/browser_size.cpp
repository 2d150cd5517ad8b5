#include "web/browser_size.h"

#include <vector>

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "web/formats.h"
#include "web/sniff.h"

namespace qv::web {
namespace {

TBrowserSize MeasureRaster(TRasterFormat format, TBytes bytes) {
  switch (format) {
    case TRasterFormat::Png:
      return MeasurePng(bytes);
    case TRasterFormat::Gif:
      return MeasureGif(bytes);
    case TRasterFormat::Jpeg:
      return MeasureJpeg(bytes);
    case TRasterFormat::Webp:
      return MeasureWebp(bytes);
    case TRasterFormat::Avif:
      return MeasureAvif(bytes);
    case TRasterFormat::Bmp:
      return MeasureBmp(bytes);
    case TRasterFormat::Ico:
      return MeasureIco(bytes);
    case TRasterFormat::None:
      break;
  }
  return {};
}

// The decoder of a shown raster picture at decode depth; ICO entries are measured from their
// directory and not decoded.
std::string DecodeRaster(TRasterFormat format, TBytes bytes) {
  switch (format) {
    case TRasterFormat::Png:
      return DecodePng(bytes);
    case TRasterFormat::Gif:
      return DecodeGif(bytes);
    case TRasterFormat::Jpeg:
      return DecodeJpeg(bytes);
    case TRasterFormat::Webp:
      return DecodeWebp(bytes);
    case TRasterFormat::Avif:
      return DecodeAvif(bytes);
    case TRasterFormat::Bmp:
      return DecodeBmp(bytes);
    case TRasterFormat::Ico:
    case TRasterFormat::None:
      break;
  }
  return {};
}

// Whether the bytes begin, after white space and a byte-order mark, like an XML document.
bool LooksLikeMarkup(TBytes bytes) {
  size_t at = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  while (at < bytes.size() &&
         (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n')) {
    ++at;
  }
  return at < bytes.size() && bytes[at] == '<';
}

}  // namespace

TDeclaredType DeclaredTypeOfName(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) {
    return TDeclaredType::Other;
  }
  const std::string extension = AsciiLowered(name.substr(dot + 1));
  return extension == "svg" || extension == "svgz" ? TDeclaredType::Svg : TDeclaredType::Other;
}

TBrowserSize MeasureForBrowser(TBytes bytes, TDeclaredType type, TDepth depth) {
  // The type decides SVG: a PNG called .svg goes to the SVG parser and fails there, and an SVG
  // document called .png is sniffed as a raster picture and matches none.
  if (type == TDeclaredType::Svg) {
    TBrowserSize size = MeasureSvg(bytes);
    if (depth == TDepth::Decode && size.Shown()) size.Decoded = true;  // parsed whole already
    return size;
  }
  const TRasterFormat format = SniffRaster(bytes);
  if (format == TRasterFormat::None) {
    std::string name = NameUnshownFormat(bytes);
    if (name == "unknown" && LooksLikeMarkup(bytes)) {
      return Refused("svg", "markup without the SVG type (an SVG file needs the name .svg)");
    }
    return Refused(std::move(name), bytes.size() < 14 ? "too short for any picture format"
                                                      : "not a format browsers show");
  }
  TBrowserSize size = MeasureRaster(format, bytes);
  if (depth == TDepth::Decode && size.Shown()) {
    size.DecodeError = DecodeRaster(format, bytes);
    size.Decoded = true;
  }
  return size;
}

TBrowserSize MeasureFileForBrowser(const std::string& path, TDepth depth) {
  std::vector<uint8_t> bytes;
  try {
    TFileStream file(path);
    const int64_t length = file.Size();
    if (length < 0 || static_cast<uint64_t>(length) > kMaxPictureFileBytes) {
      return Refused("unknown", "larger than " + std::to_string(kMaxPictureFileBytes >> 20) +
                                    " MiB, not measured");
    }
    bytes.resize(static_cast<size_t>(length));
    const int64_t got = length == 0 ? 0 : file.Read(bytes.data(), length);
    bytes.resize(static_cast<size_t>(got < 0 ? 0 : got));
  } catch (const Exception& e) {
    return Refused("unknown", "cannot read the file: " + e.Message());
  }
  return MeasureForBrowser(bytes, DeclaredTypeOfName(path), depth);
}

}  // namespace qv::web
